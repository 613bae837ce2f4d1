// Knobs as the knob renderer draws them, read back from the window: the turn through 270
// degrees measured on the pointer of the test's knob image, the labelled knob's image above
// its label, hidden knobs left out of the draw runs, and the plain image on the frame after eye
// candy is switched off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "RenderersTestSupport.h"
#include "adaptor/Preferences.h"

namespace {

using namespace rendererstest;

int Red(uint32_t c) { return int(c >> 16) & 0xFF; }
int Green(uint32_t c) { return int(c >> 8) & 0xFF; }
int Blue(uint32_t c) { return int(c) & 0xFF; }
bool IsPointer(uint32_t c) { return Red(c) > 180 && Green(c) < 90 && Blue(c) < 90; }

// Degrees clockwise from straight up of the pointer's centroid around the knob's centre.
double PointerAngle(const Picture& picture, float cx, float cy, float half) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = int(cy - half); y < int(cy + half); ++y)
        for (int x = int(cx - half); x < int(cx + half); ++x)
            if (IsPointer(picture.At(x, y))) {
                sx += x + 0.5 - cx;
                sy += y + 0.5 - cy;
                ++n;
            }
    if (n < 20) return NAN;
    return std::atan2(sx, sy) * 180.0 / M_PI;
}

class KnobDrawing : public RenderersTest {};

TEST_F(KnobDrawing, TheImageTurnsThrough270DegreesOverTheRange) {
    SetPrefInt(kPrefEnableEyeCandy, 0);
    Open();
    const struct {
        float value;
        double degrees;
    } cases[] = {{0.5f, 0}, {0.0f, -135}, {1.0f, 135}, {0.25f, -67.5}, {0.75f, 67.5}};
    for (const auto& c : cases) {
        HostSets(0, c.value);
        const Picture picture = Settled();
        EXPECT_NEAR(PointerAngle(picture, kDialX, kDialY, kDialHalf), c.degrees, 3.0) << "value " << c.value;
        Save(picture, "dial-" + std::to_string(c.value));
    }
}

TEST_F(KnobDrawing, ALabelledKnobSitsFivePixelsHigherWithItsLabelBelowTheImage) {
    SetPrefInt(kPrefEnableEyeCandy, 0);
    Open();
    const Picture picture = Settled();
    // The pointer runs from the image's centre upwards: its lowest row is the image's centre.
    int lowest = 1000;
    for (int y = int(kDepthBoxY0); y < int(kDepthBoxY1) + 10; ++y)
        for (int x = int(kDepthX) - 10; x < int(kDepthX) + 10; ++x)
            if (IsPointer(picture.At(x, y))) lowest = std::min(lowest, y);
    EXPECT_NEAR(lowest, 0.5f * (kDepthBoxY0 + kDepthBoxY1) + 5, 1.5);

    // The label's colour (0.52, 0.55, 0.5) under the image, and nowhere above it.
    auto labelPixels = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = int(kDepthX) - 30; x < int(kDepthX) + 30; ++x) {
                const uint32_t c = picture.At(x, y);
                if (std::abs(Red(c) - 133) <= 4 && std::abs(Green(c) - 140) <= 4 && std::abs(Blue(c) - 128) <= 4) ++n;
            }
        return n;
    };
    EXPECT_GT(labelPixels(int(kDepthBoxY0), int(kDepthBoxY0) + 18), 10);
    EXPECT_EQ(labelPixels(int(kDepthBoxY1) - 15, int(kDepthBoxY1) + 5), 0);
    Save(picture, "labelled-knob");
}

TEST_F(KnobDrawing, HiddenKnobsAreLeftOutOfTheDrawRuns) {
    SetPrefInt(kPrefEnableEyeCandy, 0);
    Open();
    ASSERT_TRUE(effect->IdleUntilLine(log, "runs 0+19"));
    const Picture all = Settled();

    Click(kHideX, kHideY, "hide fire");
    // The dial, the labelled knob and the first small knob, then every other small one.
    std::string split = "runs 0+3";
    for (int record = 4; record <= 18; record += 2) split += " " + std::to_string(record) + "+1";
    ASSERT_TRUE(effect->IdleUntilLine(log, split)) << split;
    const Picture some = Settled();
    for (int i = 0; i < kSmallKnobs; ++i) {
        const int x0 = 10 + 22 * i;
        const bool same = some.SameIn(all, x0, 110, x0 + 20, 130);
        EXPECT_EQ(same, i % 2 == 0) << "small knob " << i;
    }

    Click(kHideX, kHideY, "hide fire");
    ASSERT_TRUE(effect->IdleUntilLine(log, "runs 0+19"));
    const Picture again = Settled();
    EXPECT_TRUE(again.SameIn(all, 0, 100, 400, 140));
    Save(some, "hidden-knobs");
}

TEST_F(KnobDrawing, WithEyeCandySwitchedOffTheNextFrameDrawsThePlainImage) {
    SetPrefInt(kPrefEnableEyeCandy, 1);
    Open();
    // A point of the grey disc, away from the pointer.
    const int x = int(kDialX) - 15, y = int(kDialY) - 15;
    const Picture lit = Settled();
    EXPECT_NE(lit.At(x, y), 0x808080u) << "lit by the moving light";
    Click(kCandyX, kCandyY, "candy fire");
    const Picture plain = Settled();
    EXPECT_EQ(plain.At(x, y), 0x808080u) << std::hex << plain.At(x, y);
    Save(lit, "knob-lit");
    Save(plain, "knob-plain");
}

}  // namespace
