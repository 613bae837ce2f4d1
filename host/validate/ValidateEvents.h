// An event list as hosts pass it to effProcessEvents: a VstEvents header followed by
// exactly numEvents pointers, to MIDI, system-exclusive or other events. Built between
// blocks; with Reserve called first, building and sending allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vst/AEffect.h"

namespace host {

class ValidateEvents {
public:
    /// Room for this many events and this many system-exclusive bytes.
    void Reserve(std::size_t events, std::size_t sysexBytes = 0);
    void Clear();

    void AddMidi(int deltaFrames, uint8_t status, uint8_t data1, uint8_t data2);
    void AddSysex(int deltaFrames, const uint8_t* bytes, int count);
    /// An event of another type (audio, video, parameter, trigger …) a host may pass on.
    void AddOther(int deltaFrames, VstInt32 type);

    /// The list as a host lays it out; valid until the next Add or Clear.
    VstEvents* List();
    /// Sends the list through the dispatcher; answers the effect's result.
    VstIntPtr Send(AEffect* effect);

private:
    enum class Kind : uint8_t { Midi, Sysex, Other };
    std::vector<Kind> m_kinds;
    std::vector<VstMidiEvent> m_midi;
    std::vector<VstMidiSysexEvent> m_sysex;
    std::vector<VstEvent> m_other;
    std::vector<char> m_sysexBytes;
    std::vector<std::size_t> m_sysexOffsets;
    // The header with its pointer array: numEvents pointers where the type declares two.
    std::vector<VstIntPtr> m_list;
};

}  // namespace host
