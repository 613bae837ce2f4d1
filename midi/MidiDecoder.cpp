#include "midi/MidiDecoder.h"

namespace Wz {

namespace {
using Kind = MidiMessage::Kind;

// Indexed by the high nibble of the status byte; 0x0..0x7 are data bytes, 0xF system.
constexpr Kind kKindOfStatus[16] = {
    Kind::None,          Kind::None,         Kind::None,           Kind::None,
    Kind::None,          Kind::None,         Kind::None,           Kind::None,
    Kind::NoteOff,       Kind::NoteOn,       Kind::PolyPressure,   Kind::ControlChange,
    Kind::ProgramChange, Kind::ChannelPressure, Kind::PitchWheel,  Kind::None,
};
}  // namespace

MidiMessage DecodeMidiMessage(uint8_t status, uint8_t byte1, uint8_t byte2) {
    MidiMessage m;
    m.kind = kKindOfStatus[status >> 4];
    m.channel = status & 0x0F;
    m.data1 = byte1 & 0x7F;
    m.data2 = byte2 & 0x7F;
    if (m.kind == Kind::NoteOn && m.data2 == 0) m.kind = Kind::NoteOff;
    return m;
}

}  // namespace Wz
