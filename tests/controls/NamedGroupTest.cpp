// The titled groups as drawn, read back from the window: the outline a margin outside the
// children with the title set into a gap of its top edge, the closed outline and no title
// without a main font, the colour easing towards the active colour while the pointer is over
// the frame and back, hiding and showing with the title, and a group inside a moved group
// drawn where its frame is.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ControlsTestSupport.h"

namespace {

using namespace controlstest;

// "Group": a knob at 60..100 x 400..440 with a margin of 10, so the frame is 50..110 x
// 390..450, its title "Group" from x = 60. Pixels of an edge at x (or y) lie in column (row)
// x - 1 of the read-back picture, as GL rasterises the lines.
constexpr int kLeft = 49, kRight = 109, kTop = 449, kBottom = 389;
constexpr float kHideX = 150, kHideY = 350;  // the button that hides and shows it
// The outline in the inactive colour (0.5, 0.5, 0.5) at 0.5 over the black ground, and in the
// active one (0.5, 0.8, 1.0) at 0.6.
constexpr uint32_t kInactive = 0x404040, kActive = 0x4D7A99;

bool Near(uint32_t a, uint32_t b) { return guitest::CloseTo(a, b, 2); }

class NamedGroupTest : public ControlsTest {
protected:
    guitest::Picture Shot(int frames = 1) {
        for (int i = 0; i < frames; ++i) EXPECT_TRUE(effect->IdleUntilDrawn(display->Get(), child));
        EXPECT_TRUE(effect->IdleUntilFramesStop(display->Get(), child));
        return guitest::Picture(display->Get(), child);
    }
    // The editor again, without a main font.
    void ReopenWithoutMainFont() {
        effect->Close();
        effect.reset();
        setenv("SORAVEL_CONTROLS_TEST_NO_MAIN_FONT", "1", 1);
        effect = std::make_unique<guitest::FixtureEffect>(ControlsModule());
        ASSERT_EQ(effect->Open(parent->AsEditorParent()), 1);  // the editor reads it here
        unsetenv("SORAVEL_CONTROLS_TEST_NO_MAIN_FONT");
        child = parent->Children().at(0);
        Settle();
    }
    // How many pixels of the row, x0 <= x < x1, are of the colour.
    static int CountIn(const guitest::Picture& p, uint32_t colour, int y, int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x) n += p.At(x, y) == colour;
        return n;
    }
    // Nothing but the ground around and over the frame.
    static bool Blank(const guitest::Picture& p) { return p.CountOtherThan(0, 44, 384, 116, 460) == 0; }
};

TEST_F(NamedGroupTest, TheTitleSitsInAGapOfTheTopEdge) {
    const guitest::Picture p = Shot();
    // The sides and the bottom are whole (the corners, where two lines meet, aside).
    EXPECT_EQ(CountIn(p, kInactive, kBottom, kLeft + 1, kRight), kRight - kLeft - 1);
    for (int y = kBottom + 1; y < kTop; ++y) {
        EXPECT_EQ(p.At(kLeft, y), kInactive) << y;
        EXPECT_EQ(p.At(kRight, y), kInactive) << y;
    }
    // The top edge runs to the title's left end and on from its right end ("Group" is about
    // 30 pixels wide); in between, the title's strokes leave the ground showing.
    EXPECT_EQ(CountIn(p, kInactive, kTop, kLeft + 1, 59), 58 - kLeft);
    EXPECT_EQ(CountIn(p, kInactive, kTop, 95, kRight), kRight - 95);
    EXPECT_GE(CountIn(p, 0, kTop, 61, 88), 3);
    // The title reaches above the edge.
    EXPECT_GT(p.CountOtherThan(0, 60, kTop + 1, 90, kTop + 6), 0);
}

TEST_F(NamedGroupTest, WithoutAMainFontTheOutlineIsClosedAndHasNoTitle) {
    ReopenWithoutMainFont();
    const guitest::Picture p = Shot();
    EXPECT_EQ(CountIn(p, kInactive, kTop, kLeft + 1, kRight), kRight - kLeft - 1);
    EXPECT_EQ(p.CountOtherThan(0, 44, kTop + 1, 116, 460), 0);
    // Hiding and showing touch no title.
    Click(kHideX, kHideY);
    EXPECT_TRUE(Blank(Shot()));
    Click(kHideX, kHideY);
    EXPECT_EQ(CountIn(Shot(), kInactive, kTop, kLeft + 1, kRight), kRight - kLeft - 1);
}

TEST_F(NamedGroupTest, TheColourEasesTowardsTheActiveOneWhileThePointerIsOverTheFrame) {
    Xdotool(MoveTo(55, 420));  // in the margin, over no child
    // A step of 15 % each frame: after 40 frames within 0.2 % of the target.
    const guitest::Picture over = Shot(40);
    EXPECT_TRUE(Near(over.At(kLeft, 420), kActive)) << std::hex << over.At(kLeft, 420);
    EXPECT_TRUE(Near(over.At(kRight, kBottom), kActive)) << std::hex << over.At(kRight, kBottom);
    Xdotool(MoveTo(300, 470));
    const guitest::Picture away = Shot(40);
    EXPECT_TRUE(Near(away.At(kLeft, 420), kInactive)) << std::hex << away.At(kLeft, 420);
}

TEST_F(NamedGroupTest, HidingTheGroupHidesItsTitleAndShowingBringsItBack) {
    const guitest::Picture shown = Shot();
    Click(kHideX, kHideY);
    EXPECT_TRUE(Blank(Shot()));
    Click(kHideX, kHideY);
    EXPECT_TRUE(shown.SameIn(Shot(), 44, 384, 116, 460));
}

TEST_F(NamedGroupTest, AGroupInsideAMovedGroupIsDrawnAroundItsChildren) {
    // "Inner": a knob at 150..180 x 390..420 of the surface, so the frame is 140..190 x 380..430.
    const guitest::Picture p = Shot();
    for (int y = 380; y < 428; ++y) {
        EXPECT_EQ(p.At(139, y), kInactive) << y;
        EXPECT_EQ(p.At(189, y), kInactive) << y;
    }
    EXPECT_EQ(CountIn(p, kInactive, 379, 140, 189), 49);
}

}  // namespace
