/*
 * Builds each track's bytes in a string of their own first, because the chunk header in front of
 * them states their length.
 */
#include "StandardMidiFile.h"

namespace hosttest {

namespace {

void BigEndian(std::string& out, uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out += char(value >> shift);
}

// Collects seven bits at a time from the low end, then appends them backwards: 200 becomes 0x81
// 0x48.
void VariableLength(std::string& out, uint32_t value) {
    std::string reversed(1, char(value & 0x7f));
    while (value >>= 7) reversed += char(0x80 | (value & 0x7f));
    out.append(reversed.rbegin(), reversed.rend());
}

}  // namespace

std::string StandardMidiFile(int ticksPerQuarter,
                             const std::vector<std::vector<MidiFileEvent>>& tracks) {
    std::string file = "MThd";
    BigEndian(file, 6, 4);
    BigEndian(file, tracks.size() > 1 ? 1 : 0, 2);
    BigEndian(file, uint32_t(tracks.size()), 2);
    BigEndian(file, uint32_t(ticksPerQuarter), 2);
    for (const std::vector<MidiFileEvent>& track : tracks) {
        std::string data;
        uint32_t last = 0;
        for (const MidiFileEvent& e : track) {
            // Ticks must not decrease within a track, or this unsigned difference wraps around.
            VariableLength(data, e.tick - last);
            last = e.tick;
            data.append(e.bytes.begin(), e.bytes.end());
        }
        // The explicit length is needed: the literal starts with a zero byte.
        data += std::string("\0\xff\x2f\0", 4);
        file += "MTrk";
        BigEndian(file, uint32_t(data.size()), 4);
        file += data;
    }
    return file;
}

}  // namespace hosttest
