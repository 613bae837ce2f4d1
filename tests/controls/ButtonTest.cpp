// The buttons under real X input: the stateful buttons' states as their callbacks see them
// (momentary and toggle), the plate button and the plain button firing when the press ends
// even after a drag off them, a button's help text in the status line, and the plate
// button's caption and colours as drawn.
#include <gtest/gtest.h>

#include <algorithm>

#include "ControlsTestSupport.h"

namespace {

using namespace controlstest;
using guitest::Matching;

constexpr float kMomentX = 70, kToggleX = 150, kButtonsY = 310;  // 40..100, 120..180 x 300..320
constexpr float kPlimX = 240, kPlimY = 312;                      // 200..280 x 300..324
constexpr float kPlainX = 70, kPlainY = 350;                     // 40..100 x 340..360

class ButtonTest : public ControlsTest {
protected:
    // The button lines of the log once n of them are there.
    std::vector<std::string> ButtonLines(size_t n) {
        EXPECT_TRUE(effect->IdleUntil(log, [&](const auto& l) { return Matching(l, "button ").size() >= n; }));
        return Matching(log.Lines(), "button ");
    }
};

TEST_F(ButtonTest, AMomentaryButtonFiresOnThePressReadingFalseAndIsTrueAgainAfter) {
    Xdotool(MoveTo(kMomentX, kButtonsY));
    Xdotool({"mousedown", "1"});
    EXPECT_EQ(ButtonLines(1), std::vector<std::string>{"button moment 0"});
    Xdotool({"mouseup", "1"});
    // No callback on the release; the next press sees the state come back and go again.
    Click(kMomentX, kButtonsY);
    EXPECT_EQ(ButtonLines(2), (std::vector<std::string>{"button moment 0", "button moment 0"}));
    Xdotool(MoveTo(kMomentX + 5, kButtonsY));
    for (int i = 0; i < 5; ++i) effect->Idle();
    EXPECT_EQ(Matching(log.Lines(), "button ").size(), 2u);
}

TEST_F(ButtonTest, AToggleButtonFlipsItsStateOnEachPress) {
    Click(kToggleX, kButtonsY);
    Click(kToggleX, kButtonsY);
    Click(kToggleX, kButtonsY);
    EXPECT_EQ(ButtonLines(3), (std::vector<std::string>{"button toggle 1", "button toggle 0", "button toggle 1"}));
}

TEST_F(ButtonTest, PlainAndPlateButtonsFireOnTheReleaseEvenAfterADragOffThem) {
    const struct {
        const char* name;
        float x, y;
    } cases[] = {{"Plim", kPlimX, kPlimY}, {"plain", kPlainX, kPlainY}};
    for (const auto& c : cases) {
        log.Clear();
        Xdotool(MoveTo(c.x, c.y));
        Xdotool({"mousedown", "1"});
        Xdotool(MoveTo(c.x + 300, c.y + 100));
        for (int i = 0; i < 5; ++i) effect->Idle();
        EXPECT_TRUE(Matching(log.Lines(), "button ").empty()) << c.name << " fired before the release";
        Xdotool({"mouseup", "1"});
        EXPECT_EQ(ButtonLines(1), std::vector<std::string>{std::string("button ") + c.name + " fired"});
        Settle();
    }
}

TEST_F(ButtonTest, TheHelpTextShowsInTheStatusLineWhileThePointerIsOverTheButton) {
    ASSERT_TRUE(effect->IdleUntilFramesStop(display->Get(), child));
    const guitest::Picture before(display->Get(), child);
    Xdotool(MoveTo(kPlainX, kPlainY));
    ASSERT_TRUE(effect->IdleUntilDrawn(display->Get(), child));
    ASSERT_TRUE(effect->IdleUntilFramesStop(display->Get(), child));
    const guitest::Picture over(display->Get(), child);
    over.Save("/tmp/controls-over.png");
    // The help text is drawn from x = 125 along the status line at the bottom.
    EXPECT_FALSE(before.SameIn(over, 120, 0, 400, 14));
    Xdotool(MoveTo(kPlainX + 200, kPlainY + 120));
    ASSERT_TRUE(effect->IdleUntilDrawn(display->Get(), child));
    ASSERT_TRUE(effect->IdleUntilFramesStop(display->Get(), child));
    EXPECT_TRUE(before.SameIn(guitest::Picture(display->Get(), child), 120, 0, 400, 14));
}

TEST_F(ButtonTest, ThePlateCarriesItsCaptionAndTurnsOrangeUnderThePointer) {
    auto shot = [&](int frames) {
        for (int i = 0; i < frames; ++i) EXPECT_TRUE(effect->IdleUntilDrawn(display->Get(), child));
        EXPECT_TRUE(effect->IdleUntilFramesStop(display->Get(), child));
        return guitest::Picture(display->Get(), child);
    };
    // The caption's bright pixels are centred on the plate, 200..280 x 300..324.
    const guitest::Picture idle = shot(1);
    int x0 = 1000, x1 = -1, y0 = 1000, y1 = -1;
    for (int y = 300; y < 324; ++y)
        for (int x = 200; x < 280; ++x)
            if (((idle.At(x, y) >> 16) & 0xFF) > 0x80) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    ASSERT_GE(x1, 0) << "no caption";
    EXPECT_NEAR(0.5 * (x0 + x1), 240, 2);
    EXPECT_NEAR(0.5 * (y0 + y1), 312, 3);
    // Away from the caption: (0.3, 0.3, 0.3) at 0.2 over black, then (0.8, 0.4, 0.1) at 0.3
    // once the easing has run its course under the pointer, and back.
    EXPECT_TRUE(guitest::CloseTo(idle.At(204, 303), 0x0F0F0F, 2)) << std::hex << idle.At(204, 303);
    Xdotool(MoveTo(kPlimX, kPlimY));
    const guitest::Picture over = shot(40);
    EXPECT_TRUE(guitest::CloseTo(over.At(204, 303), 0x3D1F08, 2)) << std::hex << over.At(204, 303);
    Xdotool(MoveTo(kPlimX, kPlimY + 100));
    const guitest::Picture away = shot(40);
    EXPECT_TRUE(guitest::CloseTo(away.At(204, 303), 0x0F0F0F, 2)) << std::hex << away.At(204, 303);
}

}  // namespace
