// Named pixels of the default editor's settled frames: the knob's pointer where the value
// puts it, the envelope meters filled as far as the level reaches, and the delay-time readout
// drawing its text inside its box.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "DefaultLayout.h"
#include "ViewTestSupport.h"

namespace {

using namespace viewtest;
using guitest::Picture;

int Red(uint32_t c) { return int(c >> 16) & 0xFF; }
int Green(uint32_t c) { return int(c >> 8) & 0xFF; }
int Blue(uint32_t c) { return int(c) & 0xFF; }
int Brightness(uint32_t c) { return (Red(c) + Green(c) + Blue(c)) / 3; }

// The default knob image's pointer is its brightest part, a light grey line from the cap's
// centre towards its edge.
bool IsPointer(uint32_t c) { return Brightness(c) > 175; }

// Degrees clockwise from straight up of the pointer's centroid around the image's centre;
// NaN when there is no pointer to see.
double PointerAngle(const Picture& picture, const Box& knob) {
    const float cx = knob.CentreX(), cy = knob.CentreY() + kKnobImageLift;
    const float cap = 0.25f * float(knob.x1 - knob.x0);  // inside the cap, clear of the rim
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = int(cy - cap); y < int(cy + cap); ++y)
        for (int x = int(cx - cap); x < int(cx + cap); ++x)
            if (IsPointer(picture.At(x, y))) {
                sx += x + 0.5 - cx;
                sy += y + 0.5 - cy;
                ++n;
            }
    if (n < 10) return NAN;
    return std::atan2(sx, sy) * 180.0 / M_PI;
}

float Silence(long, int) { return 0; }
// Full scale: the envelope follower reads far above the meters' top.
float Loud(long n, int) { return std::sin(0.05f * float(n)); }
// A quiet sine, which fills part of the meter.
float Quiet(long n, int) { return 0.13f * std::sin(0.05f * float(n)); }
// Channel 0 only: its meter is the first.
float LeftOnly(long n, int channel) { return channel == 0 ? Loud(n, channel) : 0; }

/// How many pixels of the column down the middle of the box are lit (the strip's segments
/// have dark gaps between them).
int LitRows(const Picture& picture, const Box& meter) {
    const int x = int(meter.CentreX());
    int lit = 0;
    for (int y = meter.y0 + 1; y < meter.y1 - 1; ++y)
        if (Brightness(picture.At(x, y)) > 60) ++lit;
    return lit;
}

class ViewDrawing : public SoravelEditorTest {
protected:
    void SetUp() override {
        SoravelEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Open();
    }
};

TEST_F(ViewDrawing, TheKnobsPointerTurnsThrough270DegreesOverTheRange) {
    const struct {
        float value;
        double degrees;
    } cases[] = {{0.0f, -135}, {0.5f, 0}, {1.0f, 135}, {0.25f, -67.5}};
    for (const auto& c : cases) {
        effect->Plugin().setParameter(kFeedback, c.value);
        const Picture picture = Settled();
        EXPECT_NEAR(PointerAngle(picture, kFeedbackKnob), c.degrees, 6.0) << "value " << c.value;
    }
}

// The top segment of the default strip is red.
bool TopSegmentLit(const Picture& picture, const Box& meter) {
    const uint32_t c = picture.At(int(meter.CentreX()), meter.y1 - 5);
    return Red(c) > 150 && Green(c) < 110;
}

TEST_F(ViewDrawing, TheEnvelopeMetersFillAsFarAsTheLevelReaches) {
    const int rows = kEnvelopeMeter[0].y1 - kEnvelopeMeter[0].y0 - 2;
    Process(Silence, 0.3);
    const Picture silent = Settled();
    for (const Box& meter : kEnvelopeMeter) EXPECT_EQ(LitRows(silent, meter), 0);

    Process(Loud, 0.5);
    const Picture loud = Settled();
    int full = 0;
    for (const Box& meter : kEnvelopeMeter) {
        full = LitRows(loud, meter);
        EXPECT_GT(full, rows * 2 / 3);
        EXPECT_TRUE(TopSegmentLit(loud, meter));
    }

    Process(Quiet, 1.0);
    const Picture quiet = Settled();
    for (const Box& meter : kEnvelopeMeter) {
        const int lit = LitRows(quiet, meter);
        EXPECT_GT(lit, rows / 10);
        EXPECT_LT(lit, full * 3 / 4);
        // Lit from the bottom up.
        EXPECT_GT(Brightness(quiet.At(int(meter.CentreX()), meter.y0 + 4)), 60);
        EXPECT_FALSE(TopSegmentLit(quiet, meter));
    }
}

TEST_F(ViewDrawing, EachMeterShowsItsOwnChannel) {
    Process(LeftOnly, 0.5);
    const Picture picture = Settled();
    EXPECT_TRUE(TopSegmentLit(picture, kEnvelopeMeter[0]));
    EXPECT_EQ(LitRows(picture, kEnvelopeMeter[1]), 0);
}

TEST_F(ViewDrawing, TheDelayReadoutWritesTheDelayTimeInsideItsBox) {
    // Text pixels: the readout's light blue-grey on its faint box.
    auto textPixels = [](const Picture& picture, const Box& box) {
        int n = 0;
        for (int y = box.y0; y < box.y1; ++y)
            for (int x = box.x0; x < box.x1; ++x)
                if (Blue(picture.At(x, y)) > 120 && Blue(picture.At(x, y)) >= Red(picture.At(x, y)))
                    ++n;
        return n;
    };
    // Program 0's delay of about 244 ms is published with the first block.
    Process(Silence, 0.05);
    const Picture first = Settled();
    EXPECT_GT(textPixels(first, kDelayReadout), 40);
    // Nothing of it outside the box, in a band around it.
    const Box around{kDelayReadout.x1, kDelayReadout.y0, kDelayReadout.x1 + 8, kDelayReadout.y1};
    EXPECT_EQ(textPixels(first, around), 0);

    // A longer delay: other digits in the same box.
    effect->Plugin().setParameter(kDelayTime, 1.0f);
    Process(Silence, 0.05);
    const Picture longer = Settled();
    EXPECT_GT(textPixels(longer, kDelayReadout), 40);
    EXPECT_FALSE(longer.SameIn(first, kDelayReadout.x0, kDelayReadout.y0, kDelayReadout.x1,
                               kDelayReadout.y1));
}

TEST_F(ViewDrawing, TheReadoutShowsZeroBeforeAnyAudio) {
    // No block processed yet: the delay time is 0, and the readout says so.
    int n = 0;
    const Picture picture = Settled();
    for (int y = kDelayReadout.y0; y < kDelayReadout.y1; ++y)
        for (int x = kDelayReadout.x0; x < kDelayReadout.x1; ++x)
            if (Blue(picture.At(x, y)) > 120) ++n;
    EXPECT_GT(n, 10);
}

}  // namespace
