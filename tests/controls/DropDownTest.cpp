// The drop-downs under real X input: the open menu's rows around the closed control (five
// items showing item 3), the release on a row, outside, on the edges; the menu shifted up at
// the surface's bottom edge; a drop-down without items and one without height; the highlight
// as drawn, in both looks.
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"

namespace {

using namespace controlstest;

// "mode": a DropDown of five items at 500..600 x 200..220, showing item 3 (its default); its
// menu then spans y 180..280, item i's row from 260 - 20 i to 280 - 20 i.
constexpr int kMode = 7;
constexpr float kModeX = 550, kModeY = 210;
// "low": a KpDropDown at 780..880 x 30..50 showing item 0; its menu would reach below the
// surface and is moved up to span 0..100.
constexpr int kLow = 8;
constexpr float kLowX = 830, kLowY = 40;
constexpr int kEmpty = 9;  // no value texts: 500..600 x 300..320
constexpr int kThin = 13;  // no height: 650..710 x 300..300

class DropDownTest : public ControlsTest {
protected:
    // Presses at the control, moves to the point and releases there; what the host was told.
    std::vector<float> Choose(int index, float fromX, float fromY, float x, float y) {
        Drag({{fromX, fromY}, {x, y}});
        EXPECT_TRUE(IdleUntilEdits(index));
        return Automated(log.Lines(), index);
    }
    // A picture of a settled frame.
    guitest::Picture Shot() {
        EXPECT_TRUE(effect->IdleUntilDrawn(display->Get(), child));
        EXPECT_TRUE(effect->IdleUntilFramesStop(display->Get(), child));
        return guitest::Picture(display->Get(), child);
    }
};

TEST_F(DropDownTest, TheReleaseChoosesTheRowUnderThePointer) {
    const struct {
        float x, y;
        std::vector<float> told;  // normalised, of 0..4
    } cases[] = {
        {550, 275, {0.0f}},  {550, 250, {0.25f}}, {550, 230, {0.5f}}, {550, 210, {0.75f}},
        {550, 190, {1.0f}},  {550, 180, {1.0f}},  // the bottom edge: the last item
        {500, 250, {0.25f}},                      // the left edge is in the menu
        {550, 280, {}},      {600, 250, {}},      // the top and right edges are not
        {650, 250, {}},      {550, 150, {}},      // outside
    };
    for (const auto& c : cases) {
        HostSets(kMode, 0.75f);
        EXPECT_EQ(Choose(kMode, kModeX, kModeY, c.x, c.y), c.told) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(Normalised(kMode), c.told.empty() ? 0.75f : c.told.back()) << c.x << "," << c.y;
        Settle();
    }
}

TEST_F(DropDownTest, TheRowsOfACurrentItemOtherThanThreeLieAroundTheControlToo) {
    // Showing item 1, the menu spans 140..240: item 0 above the control, item 4 at 140..160.
    HostSets(kMode, 0.25f);
    EXPECT_EQ(Choose(kMode, kModeX, kModeY, 550, 230), std::vector<float>{0.0f});
    Settle();
    HostSets(kMode, 0.25f);
    EXPECT_EQ(Choose(kMode, kModeX, kModeY, 550, 145), std::vector<float>{1.0f});
}

TEST_F(DropDownTest, AMenuThatWouldReachBelowTheSurfaceIsMovedUp) {
    // Unmoved, y 70 would be outside and y 10 item 2.
    EXPECT_EQ(Choose(kLow, kLowX, kLowY, kLowX, 70), std::vector<float>{0.25f});
    Settle();
    HostSets(kLow, 0);
    EXPECT_EQ(Choose(kLow, kLowX, kLowY, kLowX, 10), std::vector<float>{1.0f});
    Settle();
    HostSets(kLow, 0);
    EXPECT_EQ(Choose(kLow, kLowX, kLowY, kLowX, 90), std::vector<float>{0.0f});
}

TEST_F(DropDownTest, ADropDownWithoutItemsOpensNoMenuAndChoosesNothing) {
    const guitest::Picture closed = Shot();
    Xdotool(MoveTo(550, 310));
    Xdotool({"mousedown", "1"});
    Xdotool(MoveTo(550, 330));
    const guitest::Picture pressed = Shot();
    EXPECT_TRUE(closed.SameIn(pressed, 490, 220, 610, 420)) << "a menu was drawn";
    Xdotool({"mouseup", "1"});
    ASSERT_TRUE(IdleUntilEdits(kEmpty));
    EXPECT_TRUE(Automated(log.Lines(), kEmpty).empty());
}

TEST_F(DropDownTest, ADropDownWithoutHeightIgnoresTheDrag) {
    Drag({{680, 300}, {680, 300}, {690, 320}, {680, 300}});
    ASSERT_TRUE(IdleUntilEdits(kThin));
    EXPECT_TRUE(Automated(log.Lines(), kThin).empty());
    EXPECT_FLOAT_EQ(Normalised(kThin), 0.0f);
}

// Pixels of the box whose red exceeds level. The menus' ground and the other rows' text have
// little red; the highlighted text (yellow, or white on grey) much.
int CountRedAbove(const guitest::Picture& p, int level, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += int((p.At(x, y) >> 16) & 0xFF) > level;
    return n;
}

TEST_F(DropDownTest, TheHighlightedRowIsDrawnInItsOwnColour) {
    const struct {
        float pressX, pressY, rowX;
        int rowY[2];    // bottoms of the highlighted row and of another one
        int red;        // above the ground's red (0 on green, 153 on grey)
        const char* look;
    } cases[] = {{kModeX, kModeY, 550, {240, 220}, 128, "DropDown"},
                 {kLowX, kLowY, kLowX, {60, 20}, 200, "KpDropDown"}};
    for (const auto& c : cases) {
        Xdotool(MoveTo(c.pressX, c.pressY));
        Xdotool({"mousedown", "1"});
        Xdotool(MoveTo(c.rowX, float(c.rowY[0] + 10)));
        const guitest::Picture open = Shot();
        const int x0 = int(c.rowX) - 50, x1 = int(c.rowX) + 50;
        EXPECT_GT(CountRedAbove(open, c.red, x0, c.rowY[0], x1, c.rowY[0] + 20), 10) << c.look;
        EXPECT_EQ(CountRedAbove(open, c.red, x0, c.rowY[1], x1, c.rowY[1] + 20), 0) << c.look;
        Xdotool({"mouseup", "1"});
        Settle();
    }
}

}  // namespace
