// libFuzzer target: the MIDI decoder with event lists as a host lays them out (a VstEvents
// header and exactly numEvents pointers, in one heap block so that AddressSanitizer sees
// a read past the last pointer), built from the fuzzer's bytes: MIDI, system-exclusive and
// other event types, null pointers and negative counts. Every message the decoder hands
// on must be a channel message with 7-bit data, in list order, and say what its bytes mean.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "midi/MidiDecoder.h"

namespace {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_position >= m_size; }
    uint8_t Next() { return m_position < m_size ? m_data[m_position++] : 0; }
    int32_t Next32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | Next();
        return int32_t(v);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

void Require(bool condition) {
    if (!condition) std::abort();
}

// What the bytes of one MIDI event mean, independently of the decoder.
struct Meaning {
    Wz::MidiMessage::Kind kind;
    uint8_t channel, data1, data2;
    uint32_t deltaFrames;
};

bool Meant(const VstMidiEvent& e, Meaning& out) {
    using Kind = Wz::MidiMessage::Kind;
    const uint8_t status = uint8_t(e.midiData[0]);
    if (status < 0x80 || status >= 0xF0) return false;  // data bytes, system messages
    static constexpr Kind kKinds[7] = {Kind::NoteOff,       Kind::NoteOn,          Kind::PolyPressure,
                                       Kind::ControlChange, Kind::ProgramChange,   Kind::ChannelPressure,
                                       Kind::PitchWheel};
    out.kind = kKinds[(status >> 4) - 8];
    out.channel = status & 0x0F;
    out.data1 = uint8_t(e.midiData[1]) & 0x7F;
    out.data2 = uint8_t(e.midiData[2]) & 0x7F;
    if (out.kind == Kind::NoteOn && out.data2 == 0) out.kind = Kind::NoteOff;
    out.deltaFrames = uint32_t(e.deltaFrames);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes bytes(data, size);

    // The single-message entry point: any three bytes.
    {
        const uint8_t s = bytes.Next(), a = bytes.Next(), b = bytes.Next();
        const Wz::MidiMessage m = Wz::DecodeMidiMessage(s, a, b);
        Require(m.channel < 16 && m.data1 < 128 && m.data2 < 128);
        Require((m.kind == Wz::MidiMessage::Kind::None) == (s < 0x80 || s >= 0xF0));
        Require(m.kind != Wz::MidiMessage::Kind::NoteOn || m.data2 > 0);
    }

    // An event list. The count is what the header claims; a negative one must be ignored
    // (no pointer is read), otherwise exactly that many pointers follow the header.
    // Mostly short lists (a count of -16 .. 111), sometimes long ones (up to 65471 pointers).
    const uint8_t shape = bytes.Next();
    const int32_t claimed = shape & 0x80 ? int32_t(bytes.Next() | (bytes.Next() << 8)) - 64
                                         : int32_t(shape) - 16;
    const size_t count = claimed > 0 ? size_t(claimed) : 0;
    std::vector<VstMidiEvent> midi;
    std::vector<VstMidiSysexEvent> sysex;
    std::vector<VstEvent> other;
    // Each event takes at least one input byte: no more can be made (and the pointers
    // into these vectors stay valid).
    const size_t room = std::min(count, size);
    midi.reserve(room);
    sysex.reserve(room);
    other.reserve(room);
    std::vector<uint8_t> dump(256, 0xF7);
    std::vector<VstEvent*> pointers(count, nullptr);
    std::vector<Meaning> expected;
    for (size_t i = 0; i < count && !bytes.empty(); ++i) {
        const uint8_t kind = bytes.Next();
        if (kind < 0xB0) {
            VstMidiEvent e;
            std::memset(&e, 0, sizeof e);
            e.type = kVstMidiType;
            e.byteSize = sizeof e;
            e.deltaFrames = bytes.Next32();
            for (char& c : e.midiData) c = char(bytes.Next());
            midi.push_back(e);
            pointers[i] = reinterpret_cast<VstEvent*>(&midi.back());
            Meaning m;
            if (Meant(e, m)) expected.push_back(m);
        } else if (kind < 0xD0) {
            VstMidiSysexEvent e;
            std::memset(&e, 0, sizeof e);
            e.type = kVstSysExType;
            e.byteSize = sizeof e;
            e.dumpBytes = bytes.Next();
            e.sysexDump = reinterpret_cast<char*>(dump.data());
            sysex.push_back(e);
            pointers[i] = reinterpret_cast<VstEvent*>(&sysex.back());
        } else if (kind < 0xF8) {
            VstEvent e;
            std::memset(&e, 0, sizeof e);
            e.type = bytes.Next32();
            if (e.type == kVstMidiType) e.type = kVstSysExType;  // a generic event is no MIDI event
            e.byteSize = sizeof e;
            other.push_back(e);
            pointers[i] = &other.back();
        }  // else: a null pointer, which the decoder promises to pass over
    }

    const size_t header = offsetof(VstEvents, events);
    auto* block = static_cast<unsigned char*>(std::malloc(header + count * sizeof(VstEvent*)));
    auto* list = reinterpret_cast<VstEvents*>(block);
    list->numEvents = claimed;
    list->reserved = 0;
    if (count) std::memcpy(block + header, pointers.data(), count * sizeof(VstEvent*));

    size_t visited = 0;
    Wz::ForEachMidiMessage(list, [&](const Wz::MidiMessage& m, uint32_t deltaFrames) {
        Require(visited < expected.size());
        const Meaning& want = expected[visited++];
        Require(m.kind == want.kind && m.channel == want.channel && m.data1 == want.data1 &&
                m.data2 == want.data2 && deltaFrames == want.deltaFrames);
    });
    Require(visited == expected.size());
    Wz::ForEachMidiMessage(nullptr, [](const Wz::MidiMessage&, uint32_t) { Require(false); });
    std::free(block);
    return 0;
}
