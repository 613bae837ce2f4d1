// Standard MIDI files made byte by byte for the tests, so that the tests share nothing with
// the library that reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hosttest {

struct MidiFileEvent {
    uint32_t tick;               // from the start of the track
    std::vector<uint8_t> bytes;  // a channel message, or FF type length data for a meta event
};

/// A format 0 file (format 1 for several tracks) with `ticksPerQuarter` as its division;
/// each track gets its end-of-track event.
std::string StandardMidiFile(int ticksPerQuarter,
                             const std::vector<std::vector<MidiFileEvent>>& tracks);

}  // namespace hosttest
