// The buttons under real X input: the stateful buttons' states as their callbacks see them
// (momentary and toggle), the plate button and the plain button firing when the press ends
// even after a drag off them, and a button's help text in the status line.
#include <gtest/gtest.h>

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

}  // namespace
