// MIDI files as the live run reads and plays them: times from the tempo map, tracks merged,
// what a plug-in never gets left out, and each block's messages at their offsets.
#include <gtest/gtest.h>

#include <cmath>

#include "StandardMidiFile.h"
#include "host/MidiFile.h"
#include "host/MidiPlayback.h"
#include "support/TestSupport.h"

namespace {

using hosttest::StandardMidiFile;

TEST(MidiFile, TimesFollowTheTempoMapAndTracksAreMerged) {
    testsupport::TempDir dir;
    // 100 ticks a quarter; the first track doubles the tempo after two quarters (1 s at the
    // default 120 a minute): tick 300 is then 1.25 s. The second track holds a program
    // change (two bytes), running status and a system-exclusive message.
    const std::string path = dir.write(
        "song.mid",
        StandardMidiFile(100, {{{200, {0xff, 0x51, 3, 0x03, 0xd0, 0x90}},  // 250000 us a quarter
                                {200, {0x90, 60, 100}},
                                {300, {0x80, 60, 0}}},
                               {{50, {0xc1, 7}},
                                {100, {0x91, 62, 90}},
                                {150, {62, 0}},  // running status: a note-on of velocity 0
                                {250, {0xf0, 3, 0x7e, 0x01, 0xf7}}}}));
    std::string error;
    const std::optional<host::MidiFileContents> file = host::ReadMidiFile(path, error);
    ASSERT_TRUE(file) << error;
    struct Expected {
        double seconds;
        std::array<uint8_t, 3> bytes;
    };
    const Expected expected[] = {{0.25, {0xc1, 7, 0}},
                                 {0.5, {0x91, 62, 90}},
                                 {0.75, {0x91, 62, 0}},
                                 {1.0, {0x90, 60, 100}},
                                 {1.25, {0x80, 60, 0}}};
    ASSERT_EQ(file->messages.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_NEAR(file->messages[i].seconds, expected[i].seconds, 1e-9) << i;
        EXPECT_EQ(file->messages[i].bytes, expected[i].bytes) << i;
    }
    EXPECT_EQ(file->skipped, 1);
    EXPECT_NEAR(file->lengthSeconds, 1.25, 1e-9);
    EXPECT_TRUE(file->warnings.empty());
}

TEST(MidiPlayback, EachBlockGetsItsMessagesAtTheirOffsets) {
    host::MidiFileContents contents;
    // At 1000 frames a second: frames 0, 9, 10, 26 (25.5 rounds up) and 57.
    for (double seconds : {0.0, 0.009, 0.010, 0.0255, 0.057})
        contents.messages.push_back({seconds, {0x90, 60, 1}});
    host::MidiPlayback playback(contents, 1000);
    const std::vector<std::vector<int>> perBlock = {{0, 9}, {0}, {6}, {}, {}, {7}, {}};
    for (size_t block = 0; block < perBlock.size(); ++block) {
        const VstEvents* events = playback.eventsFor(int64_t(block) * 10, 10);
        std::vector<int> offsets;
        for (int i = 0; events && i < events->numEvents; ++i) {
            const auto* e = reinterpret_cast<const VstMidiEvent*>(events->events[i]);
            EXPECT_EQ(e->type, kVstMidiType);
            EXPECT_EQ(e->byteSize, int(sizeof(VstMidiEvent)));
            offsets.push_back(e->deltaFrames);
        }
        EXPECT_EQ(offsets, perBlock[block]) << "block " << block;
        EXPECT_EQ(events != nullptr, !perBlock[block].empty()) << "block " << block;
    }
    EXPECT_TRUE(playback.finished());
}

}  // namespace
