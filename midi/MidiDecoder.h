// Decoding of the host's MIDI events into channel messages, free of any scripting so that
// it can be tested (and fuzzed) on its own.
#pragma once

#include <cstdint>

#include "platform/vst/AEffect.h"

namespace Wz {

struct MidiMessage {
    enum class Kind : uint8_t {
        None,  // system messages (0xF0..0xFF) and bytes that are no status byte
        NoteOff,
        NoteOn,
        PolyPressure,
        ControlChange,
        ProgramChange,
        ChannelPressure,
        PitchWheel,
    };
    Kind kind = Kind::None;
    uint8_t channel = 0;  // 0..15
    uint8_t data1 = 0;    // 0..127
    uint8_t data2 = 0;    // 0..127
};

/// Any thread. A note-on with velocity 0 is a note-off with velocity 0.
MidiMessage DecodeMidiMessage(uint8_t status, uint8_t byte1, uint8_t byte2);

/// Calls visit(message, deltaFrames) for each channel message of the list, in list order.
/// Other event types (system exclusive …), null event pointers, a null list and a negative
/// count are passed over.
template <typename Visitor>
void ForEachMidiMessage(const VstEvents* events, Visitor&& visit) {
    if (!events) return;
    // Hosts allocate numEvents pointers where the header declares two: index through a
    // plain pointer so that no bound of the declared array is assumed.
    VstEvent* const* list = events->events;
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = list[i];
        if (!event || event->type != kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        const MidiMessage message =
            DecodeMidiMessage(uint8_t(midi->midiData[0]), uint8_t(midi->midiData[1]),
                              uint8_t(midi->midiData[2]));
        if (message.kind != MidiMessage::Kind::None) visit(message, uint32_t(midi->deltaFrames));
    }
}

}  // namespace Wz
