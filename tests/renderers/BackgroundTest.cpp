// The lit background of the Kpmanager and what every renderer's program says on llvmpipe: the
// programs link with empty logs, label plates look the same with and without eye candy while
// the background does not, both label-layer paths (framebuffer object, pbuffer) draw the same
// picture, and the highlight and lens follow a drag and fade after it, read back as the tint
// values the fixture logs each frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "RenderersTestSupport.h"
#include "adaptor/Preferences.h"

namespace {

using namespace rendererstest;
using guitest::Find;
using guitest::Matching;
using guitest::MoveTo;
using guitest::Xdotool;

class Background : public RenderersTest {};

TEST_F(Background, EveryProgramLinksWithAnEmptyLogAndTheDefaultSkinLoads) {
    SetPrefInt(kPrefEnableEyeCandy, 1);
    // Capture begins before the window opens and is read only after it closes, so whatever the
    // renderers print during set-up, drawing and teardown is in the text searched below.
    testing::internal::CaptureStdout();
    Open(Images::DefaultSkin);
    Settled();
    Close();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::vector<std::string> lines = log.Lines();
    for (const char* program : {"knob", "slider", "background"})
        EXPECT_GE(Find(lines, std::string("program ") + program + " linked log empty"), 0) << program;
    EXPECT_GE(Find(lines, "thumbless vertices 0"), 0) << "a renderer without thumbs has no vertex array";
    EXPECT_EQ(out.find("AGL:"), std::string::npos) << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

TEST_F(Background, PlatesLookTheSameWithAndWithoutEyeCandyWhileTheBackgroundDoesNot) {
    SetPrefInt(kPrefEnableEyeCandy, 1);
    Open(Images::DefaultSkin);
    const Picture lit = Settled();
    // The click switches eye candy off in the window that is already open, so both pictures show
    // the same skin and layout and can be compared pixel by pixel.
    Click(kCandyX, kCandyY, "candy fire");
    const Picture plain = Settled();
    EXPECT_TRUE(plain.SameIn(lit, kPlateX0, kPlateY0, kPlateX1, kPlateY1)) << "the plate and its caption";
    EXPECT_TRUE(plain.SameIn(lit, 0, int(kStatusLineY) + 1, 18, 300)) << "the strip above the status line";
    // These two differences show that the click took effect; without them, equal plates would
    // prove nothing.
    EXPECT_FALSE(plain.SameIn(lit, 130, 40, 290, 100)) << "the background";
    EXPECT_FALSE(plain.SameIn(lit, int(kDialX) - 30, int(kDialY) - 30, int(kDialX) + 30, int(kDialY) + 30))
        << "the knob";
    Save(lit, "background-lit");
    Save(plain, "background-plain");
}

TEST_F(Background, BothLabelLayerPathsDrawTheTiledBackground) {
    SetPrefInt(kPrefEnableEyeCandy, 0);
    std::vector<Picture> pictures;
    for (const char* path : {"a framebuffer object", "a pbuffer"}) {
        // Only the second pass sets the variable, and it does so before Open, so the window opened
        // next takes the pbuffer path.
        if (!pictures.empty()) setenv("SORAVEL_GL_NO_FRAMEBUFFER_OBJECTS", "1", 1);
        log.Clear();
        Open(Images::DefaultSkin);
        pictures.push_back(Settled());
        Close();
        EXPECT_GE(Find(log.Lines(), std::string("labels into ") + path), 0) << path;
        const Picture& picture = pictures.back();
        // The tile is not one colour, nor the layer's clear colour (0.1, 0.1, 0.15).
        EXPECT_GT(picture.CountOtherThan(picture.At(150, 50), 130, 40, 290, 100), 1000) << path;
        // The clear colour in bytes: 0.1 * 255 rounds to 26 (0x1A) and 0.15 * 255 to 38 (0x26).
        // The box holds 160 * 60 = 9600 pixels, so at most 599 may still show it.
        EXPECT_GT(picture.CountOtherThan(0x1A1A26, 130, 40, 290, 100), 9000) << path;
    }
    // The same picture; rounding of the tinted tile may differ by one step in a few pixels.
    int apart = 0, far = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const uint32_t a = pictures[0].At(x, y), b = pictures[1].At(x, y);
            int most = 0;
            // The largest difference over the three channels decides: 0x102030 against 0x112030
            // gives 1, which counts as apart but not as far. The casts to int come before the
            // subtraction, as an unsigned difference would wrap.
            for (int shift : {0, 8, 16}) most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
            apart += most > 0;
            far += most > 1;
        }
    EXPECT_EQ(far, 0) << "both paths draw the same";
    EXPECT_LT(apart, 400) << "both paths draw the same";
    Save(pictures[0], "paths-framebuffer-object");
    Save(pictures[1], "paths-pbuffer");
}

// One logged frame. editing is 0 while the dial is dragged and negative when no knob is; centre
// holds the lens position in x and y, then its strength.
struct Tint {
    int editing = -1;
    float specular[3] = {};
    float centre[3] = {};
};

// Keeps the order of the log, so back() is the latest frame. A line counts only if all seven
// values convert; "program background linked log empty" converts none and is dropped.
std::vector<Tint> Tints(const std::vector<std::string>& lines) {
    std::vector<Tint> tints;
    for (const std::string& line : Matching(lines, "background ")) {
        Tint t;
        if (std::sscanf(line.c_str(), "background %d specular %f %f %f centre %f %f %f", &t.editing, &t.specular[0],
                        &t.specular[1], &t.specular[2], &t.centre[0], &t.centre[1], &t.centre[2]) == 7)
            tints.push_back(t);
    }
    return tints;
}

TEST_F(Background, TheHighlightAndLensFollowADragAndFadeInPlaceAfterIt) {
    SetPrefInt(kPrefEnableEyeCandy, 1);
    SetPrefInt(kPrefEnableConstantRedraw, 1);
    Open();
    Xdotool(MoveTo(kDialX, kDialY));
    Xdotool({"mousedown", "1"});
    Xdotool(MoveTo(kDialX, kDialY + 10));
    // Tests for an empty list first, because back() needs an element and no frame may have been
    // logged yet.
    ASSERT_TRUE(effect->IdleUntil(log, [](const auto& lines) {
        const std::vector<Tint> tints = Tints(lines);
        return !tints.empty() && tints.back().editing == 0 && tints.back().centre[2] > 0.99f;
    })) << "the lens grows while the knob is dragged";
    const Tint dragged = Tints(log.Lines()).back();
    EXPECT_NEAR(dragged.specular[0], 0.5f, 0.01f);
    EXPECT_NEAR(dragged.specular[1], 0.3f, 0.01f);
    EXPECT_NEAR(dragged.specular[2], 0.4f, 0.01f);
    // The pointer is 10 pixels from the dial's centre by now, so the 2.5 tolerance tells a lens
    // round the knob from one under the pointer.
    EXPECT_NEAR(dragged.centre[0], kDialX, 2.5f) << "round the dragged knob";
    EXPECT_NEAR(dragged.centre[1], kDialY, 2.5f);

    // Cleared before the release, so the fade is judged without the frames of the drag.
    log.Clear();
    Xdotool({"mouseup", "1"});
    Xdotool(MoveTo(kDepthX, 200));  // the light goes elsewhere; the fading lens stays
    ASSERT_TRUE(effect->IdleUntil(log, [](const auto& lines) {
        const std::vector<Tint> tints = Tints(lines);
        // Only the first specular value moves, from 0.5 back to 0.3; the other two stay at 0.3 and
        // 0.4.
        return !tints.empty() && tints.back().centre[2] < 0.01f && tints.back().specular[0] < 0.301f;
    })) << "both fade after the release";
    const std::vector<Tint> after = Tints(log.Lines());
    int fading = 0;
    for (const Tint& t : after) {
        // Leaves out frames still logged as dragging and those where the lens is almost gone.
        if (t.editing >= 0 || t.centre[2] < 0.1f) continue;
        ++fading;
        EXPECT_NEAR(t.centre[0], kDialX, 2.5f) << "strength " << t.centre[2];
        EXPECT_NEAR(t.centre[1], kDialY, 2.5f) << "strength " << t.centre[2];
    }
    // At least six frames must have passed the checks above, so a lens that vanished at once fails
    // here.
    EXPECT_GT(fading, 5);
    EXPECT_LT(fading, 40) << "gone within a few dozen frames";
    EXPECT_NEAR(after.back().specular[1], 0.3f, 0.001f);
    EXPECT_NEAR(after.back().specular[2], 0.4f, 0.001f);
}

}  // namespace
