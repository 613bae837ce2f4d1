/*
 * Checks the decoder on its own, without an engine or Lua. A table drives DecodeMidiMessage byte
 * by byte, while Visit runs ForEachMidiMessage over a whole host list and keeps the kind and
 * offset of each message it is handed. The lists come from miditest::EventList, and one test then
 * alters the header to imitate a malformed list.
 */
#include "midi/MidiDecoder.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "midi/MidiTestSupport.h"

namespace {

using Kind = Wz::MidiMessage::Kind;

struct DecodeCase {
    uint8_t status, byte1, byte2;
    Kind kind;
    uint8_t channel, data1, data2;
};

// Channels count from 0 here, and data bytes lose their top bit: 0xFF becomes 0x7F and 0xC0
// becomes 0x40.
const DecodeCase kDecodeCases[] = {
    {0x90, 60, 100, Kind::NoteOn, 0, 60, 100},
    {0x9F, 60, 0, Kind::NoteOff, 15, 60, 0},  // velocity 0 is a note-off
    {0x9F, 60, 0x80, Kind::NoteOff, 15, 60, 0},  // ... also once masked to 7 bits
    {0x83, 0xFF, 0xC0, Kind::NoteOff, 3, 0x7F, 0x40},
    {0xA1, 61, 5, Kind::PolyPressure, 1, 61, 5},
    {0xB2, 7, 127, Kind::ControlChange, 2, 7, 127},
    {0xC4, 12, 99, Kind::ProgramChange, 4, 12, 99},
    {0xD5, 33, 0, Kind::ChannelPressure, 5, 33, 0},
    {0xE6, 0, 64, Kind::PitchWheel, 6, 0, 64},
    {0xF0, 1, 2, Kind::None, 0, 1, 2},
    {0xF8, 0, 0, Kind::None, 8, 0, 0},
    {0xFF, 0, 0, Kind::None, 15, 0, 0},
    {0x3C, 60, 100, Kind::None, 12, 60, 100},  // a data byte where the status belongs
    {0x00, 0, 0, Kind::None, 0, 0, 0},
};

TEST(MidiDecoder, DecodesEveryStatusKind) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(testing::Message() << "status 0x" << std::hex << int(c.status));
        const Wz::MidiMessage m = Wz::DecodeMidiMessage(c.status, c.byte1, c.byte2);
        EXPECT_EQ(m.kind, c.kind);
        // For a status that is no channel message the kind alone matters; the last three columns
        // of such rows are not compared.
        if (c.kind == Kind::None) continue;
        EXPECT_EQ(m.channel, c.channel);
        EXPECT_EQ(m.data1, c.data1);
        EXPECT_EQ(m.data2, c.data2);
    }
}

std::vector<std::pair<Kind, uint32_t>> Visit(const VstEvents* events) {
    std::vector<std::pair<Kind, uint32_t>> seen;
    Wz::ForEachMidiMessage(events, [&](const Wz::MidiMessage& m, uint32_t deltaFrames) {
        seen.emplace_back(m.kind, deltaFrames);
    });
    return seen;
}

TEST(MidiDecoder, VisitsOnlyChannelMessagesInListOrder) {
    miditest::EventList list;
    // The system exclusive, null and 0xF8 entries must drop out without ending the walk, so offset
    // 6 is missing from the result while 7 and 8 follow.
    list.Midi(0x90, 60, 1, 5).SysEx().Null().Midi(0xF8, 0, 0, 6).Midi(0xB0, 1, 2, 7);
    list.Midi(0x80, 60, 0, 8);
    const auto seen = Visit(list.Get());
    const std::vector<std::pair<Kind, uint32_t>> expected = {
        {Kind::NoteOn, 5}, {Kind::ControlChange, 7}, {Kind::NoteOff, 8}};
    EXPECT_EQ(seen, expected);
}

TEST(MidiDecoder, ToleratesEmptyAndMalformedLists) {
    EXPECT_TRUE(Visit(nullptr).empty());
    miditest::EventList list;
    list.Midi(0x90, 60, 1);
    VstEvents* events = list.Get();
    // The event is still in the block; a count read as unsigned would turn -3 into a huge number
    // and run past it.
    events->numEvents = -3;
    EXPECT_TRUE(Visit(events).empty());
    events->numEvents = 0;
    EXPECT_TRUE(Visit(events).empty());
}

TEST(MidiDecoder, ReadsListsLongerThanTheDeclaredArray) {
    miditest::EventList list;
    for (int i = 0; i < 40; ++i) list.Midi(0xB0, uint8_t(i), 0, i);
    const auto seen = Visit(list.Get());
    // Has to stop the test on failure, since back() on an empty vector is undefined.
    ASSERT_EQ(seen.size(), 40u);
    EXPECT_EQ(seen.back().second, 39u);
}

}  // namespace
