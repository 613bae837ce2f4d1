// The knob under real X input: vertical drags at both rates, the clamp, the option snap, the
// rate change in mid-drag, command-click to the default and the click that toggles a
// switch-like knob, seen as the values the host is told; and the plain look of knob and
// slider, whose pointer and point follow the value.
#include <gtest/gtest.h>

#include <cmath>

#include "ControlsTestSupport.h"

namespace {

using namespace controlstest;

// The fixture's knobs (surface coordinates of their centres).
constexpr int kMix = 0;  // Percent 0..100, default 50; box 40..100 x 20..80
constexpr float kMixX = 70, kMixY = 50;
constexpr int kSwitch = 1;  // Boolean 0..1
constexpr int kChoice = 2;  // Indexed 0..1
constexpr int kSize = 3;    // Indexed 0..5
constexpr float kSwitchX = 140, kChoiceX = 200, kSizeX = 260, kSmallY = 40;

class KnobTest : public ControlsTest {};

TEST_F(KnobTest, VerticalDragsSpanTheRangeIn200PixelsOr2000WithShift) {
    const struct {
        float start;
        const char* key;
        int up;
        float expected;
    } cases[] = {
        {0.2f, nullptr, 100, 0.7f},   {0.2f, "shift", 1000, 0.7f}, {0.0f, nullptr, 200, 1.0f},
        {0.0f, "shift", 2000, 1.0f},  {0.5f, nullptr, -40, 0.3f},  {0.5f, nullptr, 300, 1.0f},
        {0.0f, "shift", 123, 0.0615f}, {0.5f, nullptr, -30, 0.35f}, {0.1f, nullptr, -30, 0.0f},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.key ? c.key : "plain") + " from " +
                                 std::to_string(c.start) + " by " + std::to_string(c.up);
        HostSets(kMix, c.start);
        std::vector<std::string> keys;
        if (c.key) keys.push_back(c.key);
        Drag({{kMixX, kMixY}, {kMixX, kMixY + c.up / 2}, {kMixX, kMixY + c.up}}, keys);
        ASSERT_TRUE(IdleUntilEdits(kMix)) << what;
        const std::vector<float> values = Automated(log.Lines(), kMix);
        ASSERT_FALSE(values.empty()) << what;
        EXPECT_NEAR(values.back(), c.expected, 1e-4) << what;
        for (float v : values) EXPECT_TRUE(v >= 0 && v <= 1) << what << ": " << v;
        EXPECT_NEAR(Normalised(kMix), c.expected, 1e-4) << what;
        Settle();
    }
}

TEST_F(KnobTest, OptionSnapsToWholeValuesWhateverTheUnit) {
    // 123 pixels with shift: 6.15 percent, snapped to 6.
    HostSets(kMix, 0);
    Drag({{kMixX, kMixY}, {kMixX, kMixY + 123}}, {"shift", "alt"});
    ASSERT_TRUE(IdleUntilEdits(kMix));
    const std::vector<float> values = Automated(log.Lines(), kMix);
    ASSERT_FALSE(values.empty());
    EXPECT_NEAR(values.back(), 0.06f, 1e-5);
}

TEST_F(KnobTest, ShiftInMidDragGoesOnFromTheCurrentValueAtTheFineRate) {
    HostSets(kMix, 0);
    Xdotool(MoveTo(kMixX, kMixY));
    Xdotool({"mousedown", "1"});
    Xdotool(MoveTo(kMixX, kMixY + 50));  // a quarter
    Xdotool({"keydown", "shift"});
    // The first motion with shift restarts the gesture there; from it, another quarter at a
    // tenth of the rate.
    Xdotool(MoveTo(kMixX, kMixY + 51));
    Xdotool(MoveTo(kMixX, kMixY + 551));
    Xdotool({"mouseup", "1"});
    Xdotool({"keyup", "shift"});
    ASSERT_TRUE(IdleUntilEdits(kMix, 2));
    const std::vector<float> values = Automated(log.Lines(), kMix);
    ASSERT_FALSE(values.empty());
    EXPECT_NEAR(values.back(), 0.5f, 1e-4);
}

TEST_F(KnobTest, CommandClickSetsTheDefault) {
    HostSets(kMix, 0.9f);
    Click(kMixX, kMixY, {"ctrl"});
    ASSERT_TRUE(IdleUntilEdits(kMix));
    EXPECT_EQ(Automated(log.Lines(), kMix), std::vector<float>{0.5f});
    EXPECT_FLOAT_EQ(Normalised(kMix), 0.5f);
}

TEST_F(KnobTest, AClickTogglesAWholeValuedKnobOfRangeZeroToOneOnly) {
    const struct {
        int index;
        float x;
        bool toggles;
    } cases[] = {{kSwitch, kSwitchX, true}, {kChoice, kChoiceX, true}, {kSize, kSizeX, false}};
    for (const auto& c : cases) {
        const float before = Normalised(c.index);
        Click(c.x, kSmallY);
        ASSERT_TRUE(IdleUntilEdits(c.index)) << c.index;
        if (c.toggles) {
            EXPECT_EQ(Automated(log.Lines(), c.index), std::vector<float>{1.0f}) << c.index;
            Settle();
            Click(c.x, kSmallY);
            ASSERT_TRUE(IdleUntilEdits(c.index)) << c.index;
            EXPECT_EQ(Automated(log.Lines(), c.index), std::vector<float>{0.0f}) << c.index;
        } else {
            EXPECT_TRUE(Automated(log.Lines(), c.index).empty()) << c.index;
            EXPECT_EQ(Normalised(c.index), before) << c.index;
        }
        Settle();
    }
}

// Whether a pixel near (x, y), within one, is yellow.
bool YellowNear(const guitest::Picture& p, float x, float y) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (guitest::CloseTo(p.At(int(x) + dx, int(y) + dy), 0xFFFF00, 8)) return true;
    return false;
}

TEST_F(KnobTest, ThePlainLooksPointAtTheValue) {
    auto shot = [&] {
        EXPECT_TRUE(effect->IdleUntilDrawn(display->Get(), child));
        EXPECT_TRUE(effect->IdleUntilFramesStop(display->Get(), child));
        return guitest::Picture(display->Get(), child);
    };
    // At 0.5 the pointer stands straight up from the centre; at 1 it leans 135 degrees right.
    const guitest::Picture half = shot();
    EXPECT_TRUE(YellowNear(half, kMixX, kMixY + 20));
    HostSets(kMix, 1);
    const guitest::Picture full = shot();
    EXPECT_FALSE(YellowNear(full, kMixX, kMixY + 20));
    EXPECT_TRUE(YellowNear(full, kMixX + 0.5f * 30 * std::sin(2.3561926f), kMixY + 0.5f * 30 * std::cos(2.3561926f)));
    // The vertical slider's point: a quarter of the way up its 400 pixels from y = 20.
    EXPECT_TRUE(YellowNear(full, 315, 120));
    HostSets(4, 0.75f);
    EXPECT_TRUE(YellowNear(shot(), 315, 320));
}

}  // namespace
