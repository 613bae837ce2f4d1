// A standard MIDI file read with libsmf into the channel messages a plug-in receives, each
// with its time in seconds from the start of the song (the file's tempo map applied).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct TimedMidiMessage {
    double seconds = 0;
    std::array<uint8_t, 3> bytes{};  // a two-byte message leaves the third 0
};

struct MidiFileContents {
    std::vector<TimedMidiMessage> messages;  // in time order, all tracks merged
    /// System-exclusive and system messages, which a channel-message plug-in never gets.
    int skipped = 0;
    double lengthSeconds = 0;
    /// What the library said about damage it read past (a track cut short, say).
    std::vector<std::string> warnings;
};

/// The whole file; nullopt with `error` ("cannot read song.mid: …") when it is not one.
/// Call before any thread is started: the file is parsed in a child process.
std::optional<MidiFileContents> ReadMidiFile(const std::string& path, std::string& error);

}  // namespace host
