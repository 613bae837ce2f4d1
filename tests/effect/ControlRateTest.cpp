// The block-rate step: delay line, clock, filter cut-off, LFO depths and rates, the
// cross-fade decision and the values published for the editor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "EffectTestSupport.h"
#include "effect/SoravelParameters.h"

using namespace soravel;
using effecttest::DirectEffect;
using effecttest::RenderTone;
using effecttest::Tone;

namespace {

// Used in two ways below: as a size to feed in, and as the mark for an expected time that is not
// checked.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct LineCase {
    float size;
    float delayTime;
    // Line length minus one. The length doubles with each whole size step from 256, so size 2
    // gives 1024 and a mask of 1023.
    int32_t mask;
    // The expected rates fit 1 / (1 + 19 · delayTime): a delay time of 0.5 gives 1 / 10.5, and 1
    // gives 1 / 20.
    float baseRate;
    // Line length / (baseRate · 44100). The defaults give 1024 · 10.5 / 44100 = 0.2438.
    float seconds;  // NaN: not checked
};

class DelayLine : public testing::TestWithParam<LineCase> {};

TEST_P(DelayLine, LengthRateAndPublishedDelayTime) {
    const LineCase c = GetParam();
    DirectEffect fx;
    fx.Set(kSize, c.size);
    fx.Set(kDelayTime, c.delayTime);
    // Called without rendering audio: the control step alone must set the line up and publish its
    // time.
    EXPECT_TRUE(fx.fx->PreRender(512));
    EXPECT_EQ(fx.fx->GetPreCompNoInterp().delayMask, c.mask);
    EXPECT_FLOAT_EQ(fx.fx->GetPreCompNoInterp().baseRate, c.baseRate);
    // NaN compares unequal even to itself, so the mark needs isnan.
    if (!std::isnan(c.seconds)) {
        EXPECT_NEAR(fx.fx->GetDataToGui()->delayTime.load(), c.seconds, 1e-4f);
    }
}

// Sizes truncate towards zero, so −0.5 still counts as 0 while −1 is out of range. Out-of-range
// sizes give the same line as the default size 2. NaN, infinity and 1e10 have no defined
// conversion to an integer, so the range has to be checked before the cast.
INSTANTIATE_TEST_SUITE_P(
    SizesAndTimes, DelayLine,
    testing::Values(LineCase{0, 0, 255, 1.0f, 0.0058050f},           // 5.8 ms
                    LineCase{5, 1, 8191, 0.05f, 3.7152f},            // about 3.715 s
                    LineCase{2, 0.5f, 1023, 1.0f / 10.5f, 0.2438f},  // the defaults
                    LineCase{4.99f, 0.5f, 4095, 1.0f / 10.5f, kNaN},
                    LineCase{2.9f, 0.5f, 1023, 1.0f / 10.5f, kNaN},  // truncated to 2
                    LineCase{-0.5f, 0.5f, 255, 1.0f / 10.5f, kNaN},  // truncated to 0
                    LineCase{6, 0.5f, 1023, 1.0f / 10.5f, kNaN},     // out of range
                    LineCase{7, 0.5f, 1023, 1.0f / 10.5f, kNaN},
                    LineCase{-1, 0.5f, 1023, 1.0f / 10.5f, kNaN},
                    LineCase{kNaN, 0.5f, 1023, 1.0f / 10.5f, kNaN},
                    LineCase{kInf, 0.5f, 1023, 1.0f / 10.5f, kNaN},
                    LineCase{1e10f, 0.5f, 1023, 1.0f / 10.5f, kNaN}));

TEST(ControlRate, ColourCutoffFollowsTheClockWithinItsLimits) {
    struct Case {
        float colour, delayTime, cutoff;
    };
    // The expected values fit 0.5 · (1 − colour) · baseRate, held between 0.02 and 0.25. Colour 0
    // with no delay would give 0.5 and stops at 0.25; colour 0.5 at delay 0.1 gives 0.25 / 2.9,
    // inside the limits.
    for (const Case& c :
         {Case{0, 0, 0.25f}, Case{0, 0.5f, 0.5f / 10.5f}, Case{1, 0, 0.02f}, Case{1, 0.5f, 0.02f},
          Case{1, 1, 0.02f}, Case{0.5f, 0.1f, 0.25f / 2.9f}}) {
        SCOPED_TRACE(testing::Message() << "colour " << c.colour << " delay " << c.delayTime);
        DirectEffect fx;
        fx.Set(kColour, c.colour);
        fx.Set(kDelayTime, c.delayTime);
        fx.fx->PreRender(64);
        const OrnuSoravel::FilterDesign& d = fx.fx->GetFilterDesign();
        EXPECT_FLOAT_EQ(d.cutoff, c.cutoff);
        EXPECT_EQ(d.ripple, -1.0f);
        EXPECT_EQ(d.gain, 1.0f);
        double sumB = 0, sumA = 0;
        for (float b : d.b) sumB += b;
        for (float a : d.a) sumA += a;
        // At DC every delayed term equals the input, so the response is sum(b) / (1 − sum(a)). The
        // tolerance is wide because single-precision coefficients at cut-off 0.02 give only about
        // 0.875.
        EXPECT_NEAR(sumB / (1.0 - sumA), 1.0, 0.15);  // normalised for DC
    }
}

TEST(ControlRate, OnlyAMixChangeFadesForExactlyOneBlockAndKeepsTheDesign) {
    DirectEffect fx;
    // Gets past the first block, which fades even when no parameter has changed.
    RenderTone(fx, 3, 0.3f);
    EXPECT_FALSE(fx.fx->PreCompChanged());
    // A copy, because the getter returns a reference to the effect's own design and the comparison
    // would otherwise be with itself.
    const OrnuSoravel::FilterDesign before = fx.fx->GetFilterDesign();
    fx.Set(kMix, 75);
    RenderTone(fx, 1, 0.3f);
    EXPECT_TRUE(fx.fx->PreCompChanged());
    EXPECT_EQ(std::memcmp(&before, &fx.fx->GetFilterDesign(), sizeof before), 0);
    // Once the block is done, the previous values already hold the new mix, which is why the next
    // block finds no change.
    EXPECT_EQ(fx.fx->GetPrevPreComp().wet, 0.75f);
    RenderTone(fx, 1, 0.3f);
    EXPECT_FALSE(fx.fx->PreCompChanged());
}

TEST(ControlRate, TheFirstBlockFadesFromThePlainInput) {
    DirectEffect fx;
    const std::vector<float> in = Tone(512, 0.5f);
    std::vector<float> l(512), r(512);
    fx.Process(in.data(), in.data(), l.data(), r.data(), 512);
    EXPECT_TRUE(fx.fx->PreCompChanged());
    EXPECT_EQ(l[0], in[0]);
    EXPECT_EQ(r[0], in[0]);
}

TEST(ControlRate, Lfo1DepthIsCubedScaledAndNeverNegative) {
    DirectEffect fx;
    fx.Set(kLfo1Depth, 1);
    fx.fx->PreRender(512);
    EXPECT_EQ(fx.fx->GetPreCompNoInterp().lfo1Depth, 0.02f);

    fx.Set(kEnvLfo1Depth, -1);
    RenderTone(fx, 20, 0.8f);  // envelopes near 6.4, so the modulation outweighs the depth
    // Guards the zero check below: with a depth of 1 and a modulation of −1, only an envelope
    // above 1 drives the sum negative.
    ASSERT_GT(fx.Kernel(0).GetState().envelope, 1.0f);
    fx.fx->PreRender(512);
    EXPECT_EQ(fx.fx->GetPreCompNoInterp().lfo1Depth, 0.0f);
    // Negative zero compares equal to 0.0f, so the sign needs its own check.
    EXPECT_FALSE(std::signbit(fx.fx->GetPreCompNoInterp().lfo1Depth));
}

TEST(ControlRate, Lfo1SpreadFollowsTheEnvelopeWithinZeroAndOne) {
    for (float envSpread : {1.0f, -1.0f}) {
        DirectEffect fx;
        fx.Set(kLfo1Spread, 0.5f);
        fx.Set(kEnvLfo1Spread, envSpread);
        // The envelope settles near 10 · 0.8² = 6.4, which pushes a spread of 0.5 far past either
        // limit.
        RenderTone(fx, 20, 0.8f);
        fx.fx->PreRender(512);
        EXPECT_EQ(fx.fx->GetPreCompNoInterp().lfo1Spread, envSpread > 0 ? 1.0f : 0.0f);
    }
}

TEST(ControlRate, EnvelopeSpeedModulationBelowTheThresholdLeavesTheRateExact) {
    // Both signs of the threshold itself, then a value just beyond it.
    for (float envSpeed : {0.001f, -0.001f, 0.0011f}) {
        SCOPED_TRACE(envSpeed);
        DirectEffect fx;
        fx.Set(kEnvLfo1Speed, envSpeed);
        RenderTone(fx, 20, 0.8f);
        // Read before PreRender, which advances the phase by the block it is given.
        const float phase = fx.fx->Lfo1Phase();
        fx.fx->PreRender(512);
        // The unmodulated step is 5 · 512 / 44100, about 0.058 of a cycle. The equality below is
        // exact, so even a tiny modulation of the rate shows.
        const float q = phase + 5.0f * (512.0f / 44100.0f);
        const bool exact = fx.fx->Lfo1Phase() == q - std::floor(q);
        EXPECT_EQ(exact, std::fabs(envSpeed) <= 0.001f);
    }
}

TEST(ControlRate, AnEmptyBlockLeavesPhasesAndMetersAlone) {
    DirectEffect fx;
    // Lifts the meter off zero first, so that a reset would be noticed as well as an advance.
    RenderTone(fx, 5, 0.5f);
    const float lfo1 = fx.fx->Lfo1Phase(), lfo2 = fx.fx->Lfo2Phase();
    const float meter0 = fx.fx->GetDataToGui()->envelope[0].load();
    // One element each, so the pointers passed are real although the block has no frames.
    std::vector<float> l(1), r(1);
    fx.Process(l.data(), r.data(), l.data(), r.data(), 0);
    EXPECT_EQ(fx.fx->Lfo1Phase(), lfo1);
    EXPECT_EQ(fx.fx->Lfo2Phase(), lfo2);
    EXPECT_EQ(fx.fx->GetDataToGui()->envelope[0].load(), meter0);
}

TEST(ControlRate, DataToGuiShowsTheDelayTimeOnlyOnceABlockRan) {
    DirectEffect fx;
    DataToGui* gui = fx.fx->GetDataToGui();
    EXPECT_EQ(gui->delayTime.load(), 0.0f);
    EXPECT_EQ(gui->envelope[0].load(), 0.0f);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(gui->guiBoolValues[i].load(), 0);
    RenderTone(fx, 1, 0.5f);
    EXPECT_NEAR(gui->delayTime.load(), 0.2438f, 1e-4f);
    EXPECT_GT(gui->envelope[0].load(), 0.0f);
}

TEST(ControlRate, MetersSmoothTheEnvelopesOverAboutThirtyMilliseconds) {
    DirectEffect fx;
    // 200 blocks last about 2.3 s, many times the smoothing time, so the meter has caught up with
    // the envelope.
    RenderTone(fx, 200, 1.0f);  // a full-scale tone: the envelope reads about 10
    const float e = fx.Kernel(0).GetState().envelope;
    EXPECT_NEAR(fx.fx->GetDataToGui()->envelope[0].load(), e, 0.5f);
    EXPECT_NEAR(e, 10.0f, 0.5f);
}

}  // namespace
