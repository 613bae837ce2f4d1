// The slider under real X input: the press that jumps to the pointer, the option snap, the
// shift drag from the press point, command-click to the default and the command drag that
// does nothing, and a slider without height, seen as the values the host is told.
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"

namespace {

using namespace controlstest;

constexpr int kLevel = 4;  // vertical, box 300..330 x 20..420
constexpr float kLevelX = 315;
constexpr int kPan = 5;  // horizontal, box 350..750 x 20..50, default 0.5
constexpr float kPanY = 35;
constexpr int kFlat = 6;  // vertical, box 350..370 x 80..80
constexpr float kFlatX = 360, kFlatY = 80;

class SliderTest : public ControlsTest {};

TEST_F(SliderTest, APressJumpsToThePointerAlongEitherAxis) {
    const struct {
        int index;
        float x, y;
        float expected;
    } cases[] = {{kLevel, kLevelX, 320, 0.75f}, {kLevel, kLevelX, 20, 0.0f}, {kLevel, kLevelX, 420, 1.0f},
                 {kPan, 450, kPanY, 0.25f},     {kPan, 750, kPanY, 1.0f}};
    for (const auto& c : cases) {
        Click(c.x, c.y);
        ASSERT_TRUE(IdleUntilEdits(c.index)) << c.index << " at " << c.x << "," << c.y;
        EXPECT_EQ(Automated(log.Lines(), c.index), std::vector<float>{c.expected}) << c.x << "," << c.y;
        Settle();
    }
}

TEST_F(SliderTest, OptionSnapsToTheNearestWholeValueOfTheRange) {
    // The level's range is 0..1: 0.6 of the way up is 1, 0.4 is 0.
    Click(kLevelX, 260, {"alt"});
    ASSERT_TRUE(IdleUntilEdits(kLevel));
    EXPECT_EQ(Automated(log.Lines(), kLevel), std::vector<float>{1.0f});
    Settle();
    Click(kLevelX, 180, {"alt"});
    ASSERT_TRUE(IdleUntilEdits(kLevel));
    EXPECT_EQ(Automated(log.Lines(), kLevel), std::vector<float>{0.0f});
}

TEST_F(SliderTest, DraggingFollowsThePointerAndStopsAtTheEnds) {
    Drag({{kLevelX, 120}, {kLevelX, 220}, {kLevelX, 600}});
    ASSERT_TRUE(IdleUntilEdits(kLevel));
    EXPECT_EQ(Automated(log.Lines(), kLevel), (std::vector<float>{0.25f, 0.5f, 1.0f}));
}

TEST_F(SliderTest, AShiftDragMovesFinelyFromThePressPoint) {
    Drag({{450, kPanY}, {650, kPanY}}, {"shift"});
    ASSERT_TRUE(IdleUntilEdits(kPan));
    // The press leaves the value where it was; 200 pixels add a tenth.
    EXPECT_EQ(Automated(log.Lines(), kPan), (std::vector<float>{0.5f, 0.6f}));
}

TEST_F(SliderTest, CommandClickSetsTheDefaultAndACommandDragDoesNothing) {
    HostSets(kPan, 0.9f);
    Drag({{450, kPanY}, {550, kPanY}, {700, kPanY}}, {"ctrl"});
    ASSERT_TRUE(IdleUntilEdits(kPan));
    EXPECT_EQ(Automated(log.Lines(), kPan), std::vector<float>{0.5f});
    EXPECT_FLOAT_EQ(Normalised(kPan), 0.5f);
}

TEST_F(SliderTest, ASliderWithoutLengthIgnoresPlainDragsAndTakesShiftDrags) {
    Drag({{kFlatX, kFlatY}, {kFlatX, kFlatY + 40}});
    ASSERT_TRUE(IdleUntilEdits(kFlat));
    EXPECT_TRUE(Automated(log.Lines(), kFlat).empty());
    EXPECT_FLOAT_EQ(Normalised(kFlat), 0.5f);
    Settle();
    Drag({{kFlatX, kFlatY}, {kFlatX, kFlatY + 200}}, {"shift"});
    ASSERT_TRUE(IdleUntilEdits(kFlat));
    EXPECT_EQ(Automated(log.Lines(), kFlat), (std::vector<float>{0.5f, 0.6f}));
}

}  // namespace
