// Values far outside the parameters' ranges, non-finite input, blocks longer than the
// host announced or empty, and the floating-point mode around a block.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "EffectTestSupport.h"
#include "effect/SoravelParameters.h"

using namespace soravel;
using effecttest::AllFinite;
using effecttest::DirectEffect;
using effecttest::Material;
using effecttest::RenderTone;
using Kernel = OrnuSoravel::CSoravelKernel;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

/// Renders blocks of 512 of loud material; answers whether the last block was finite.
bool RenderMaterial(DirectEffect& fx, int blocks, float peak, bool* everyBlockFinite = nullptr) {
    const std::vector<float> left = Material(512, 0, peak), right = Material(512, 1, peak);
    std::vector<float> l(512), r(512);
    bool finite = true;
    if (everyBlockFinite) *everyBlockFinite = true;
    for (int b = 0; b < blocks; ++b) {
        fx.Process(left.data(), right.data(), l.data(), r.data(), 512);
        finite = AllFinite(l) && AllFinite(r);
        if (everyBlockFinite && !finite) *everyBlockFinite = false;
    }
    return finite;
}

bool KernelStateFinite(const Kernel& k) {
    const Kernel::KernelState& s = k.GetState();
    return std::isfinite(s.phase) && s.phase >= 0.0f && s.phase < 1.0f && std::isfinite(s.newest) &&
           std::isfinite(s.previous) && std::isfinite(s.lastInput) && std::isfinite(s.lastOutput) &&
           std::isfinite(s.envelope) && s.index >= 0 && s.index < Kernel::kMaxDelayStages;
}

struct BadValue {
    int param;
    float value;
};

class OutOfRange : public testing::TestWithParam<BadValue> {};

// Whatever a script or remote client writes, the effect keeps running, and once the
// value is sensible again so is the output.
TEST_P(OutOfRange, NeverStopsTheEffectAndTheOutputRecovers) {
    const BadValue bad = GetParam();
    DirectEffect fx(10);  // "Murky Swirl": every path of the signal in use
    const float sensible = fx.Get(bad.param);
    fx.Set(bad.param, bad.value);
    const float stored = fx.Get(bad.param);
    EXPECT_EQ(std::memcmp(&stored, &bad.value, sizeof stored), 0) << "stored unchanged";
    RenderMaterial(fx, 6, 1.4f);
    fx.Set(bad.param, sensible);
    RenderMaterial(fx, 60, 1.4f);  // longer than the line takes to give back what it holds
    bool finite = false;
    RenderMaterial(fx, 4, 1.4f, &finite);
    EXPECT_TRUE(finite);
    EXPECT_TRUE(KernelStateFinite(fx.Kernel(0)));
    EXPECT_TRUE(KernelStateFinite(fx.Kernel(1)));
    for (float phase : {fx.fx->Lfo1Phase(), fx.fx->Lfo2Phase()}) {
        EXPECT_TRUE(phase >= 0.0f && phase <= 1.0f) << phase;
    }
    EXPECT_TRUE(std::isfinite(fx.fx->GetDataToGui()->envelope[0].load()));
}

std::vector<BadValue> AllBadValues() {
    std::vector<BadValue> cases;
    for (int p = 0; p < kNumParams; ++p)
        for (float v : {kNaN, kInf, -kInf, 1e30f, -1e30f, -1.0f, 7.3f}) cases.push_back({p, v});
    return cases;
}

std::string BadValueName(const testing::TestParamInfo<BadValue>& info) {
    const float v = info.param.value;
    const char* kind = std::isnan(v)   ? "NaN"
                       : std::isinf(v) ? (v > 0 ? "PlusInfinity" : "MinusInfinity")
                       : v == 1e30f    ? "Huge"
                       : v == -1e30f   ? "MinusHuge"
                       : v == -1.0f    ? "MinusOne"
                                       : "Above";
    return "Parameter" + std::to_string(info.param.param) + "_" + kind;
}

INSTANTIATE_TEST_SUITE_P(EveryParameter, OutOfRange, testing::ValuesIn(AllBadValues()),
                         BadValueName);

TEST(OutOfRangeValues, ReachTheSignalPathUnchanged) {
    DirectEffect fx;
    fx.Set(kMix, 150);
    fx.Set(kFeedback, 200);
    fx.Set(kFeedbackPath, 1.5f);
    fx.Set(kDucking, -20);
    fx.Set(kLfo2Depth, 3);
    fx.fx->PreRender(512);
    EXPECT_EQ(fx.fx->GetPreComp().wet, 1.5f);
    EXPECT_EQ(fx.fx->GetPreCompNoInterp().innerFeedback, 1.5f * 2.0f);
    EXPECT_EQ(fx.fx->GetPreCompNoInterp().outerFeedback, 2.0f * (1.0f - 1.5f));
    EXPECT_EQ(fx.fx->GetPreComp().duckAmount, 1.0f - std::pow(10.0f, 1.0f));
    EXPECT_EQ(fx.fx->GetPreCompNoInterp().lfo2Depth, 3.0f);
}

TEST(Faults, AnEnvelopeFarAboveFullScaleNoLongerStopsTheLfoAndTheClock) {
    DirectEffect fx(9);  // "Env Mod Speed"
    const std::vector<float> loud = effecttest::Tone(512, 4.0f);
    std::vector<float> l(512), r(512);
    int32_t lastIndex = fx.Kernel(0).GetState().index;
    int moved = 0;
    for (int b = 0; b < 100; ++b) {
        fx.Process(loud.data(), loud.data(), l.data(), r.data(), 512);
        ASSERT_TRUE(std::isfinite(fx.fx->Lfo1Phase())) << "block " << b;
        ASSERT_TRUE(AllFinite(l) && AllFinite(r)) << "block " << b;
        moved += fx.Kernel(0).GetState().index != lastIndex;
        lastIndex = fx.Kernel(0).GetState().index;
    }
    EXPECT_GT(fx.Kernel(0).GetState().envelope, 100.0f);  // the rate did overflow
    EXPECT_GT(moved, 90);                                 // and the delay clock kept running

    DirectEffect infinite;
    infinite.Set(kLfo1Speed, kInf);
    infinite.Set(kLfo2Speed, -kInf);
    RenderTone(infinite, 2, 0.5f);
    EXPECT_EQ(infinite.fx->Lfo1Phase(), 0.0f);
    EXPECT_EQ(infinite.fx->Lfo2Phase(), 0.0f);
}

TEST(Faults, OneNonFiniteInputSampleSpoilsOnlyItsOwnBlock) {
    for (float poison : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(poison);
        DirectEffect fx(1);
        RenderMaterial(fx, 30, 0.8f);
        std::vector<float> left = Material(512, 0), right = Material(512, 1), l(512), r(512);
        left[100] = poison;
        fx.Process(left.data(), right.data(), l.data(), r.data(), 512);
        EXPECT_FALSE(AllFinite(l));
        bool everyBlock = false;
        RenderMaterial(fx, 40, 0.8f, &everyBlock);
        EXPECT_TRUE(everyBlock);
        EXPECT_TRUE(KernelStateFinite(fx.Kernel(0)));
    }
}

TEST(Faults, AClockFasterThanOneStagePerSampleIsLimitedToOne) {
    // Exactly −1/19 makes the rate's denominator zero: the base rate is infinite, the
    // spread rate 0 × ∞, and the rate not a number, which stops the clock. Just above
    // it, and anywhere up to 0, the rate would exceed 1.
    float zero = std::nextafter(std::nextafter(-1.0f / 19.0f, -1.0f), -1.0f);
    for (int i = 0; i < 4 && zero * 19.0f + 1.0f != 0.0f; ++i) zero = std::nextafter(zero, 0.0f);
    ASSERT_EQ(zero * 19.0f + 1.0f, 0.0f);
    struct Case {
        float delayTime, rate;
    };
    for (const Case& c :
         {Case{-0.01f, 1.0f}, Case{-0.05f, 1.0f}, Case{std::nextafter(zero, 0.0f), 1.0f},
          Case{zero, 0.0f}, Case{-0.5f, 0.0f}}) {
        SCOPED_TRACE(c.delayTime);
        DirectEffect fx;
        fx.Set(kDelayTime, c.delayTime);
        fx.fx->PreRender(512);
        const OrnuSoravel::PreCompNoInterp& values = fx.fx->GetPreCompNoInterp();
        EXPECT_EQ(Kernel::ClockRate(0, fx.fx->Lfo1Phase(), fx.fx->Lfo2Phase(), values), c.rate);
        EXPECT_EQ(Kernel::ClockRate(1, fx.fx->Lfo1Phase(), fx.fx->Lfo2Phase(), values), c.rate);
        bool finite = false;
        RenderMaterial(fx, 100, 0.8f, &finite);
        EXPECT_TRUE(finite);
        EXPECT_TRUE(KernelStateFinite(fx.Kernel(0)));  // the phase stays below 1
        EXPECT_TRUE(KernelStateFinite(fx.Kernel(1)));
    }
}

/// The largest output magnitude of `blocks` blocks of loud material.
float PeakOfMaterial(DirectEffect& fx, int blocks, int frames) {
    const std::vector<float> left = Material(size_t(frames), 0, 0.9f);
    const std::vector<float> right = Material(size_t(frames), 1, 0.9f);
    std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
    float peak = 0.0f;
    for (int b = 0; b < blocks; ++b) {
        fx.Process(left.data(), right.data(), l.data(), r.data(), frames);
        for (size_t i = 0; i < l.size(); ++i)
            peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
    }
    return peak;
}

// A far jump of the filter's cut-off used to make the recursion ring with histories that
// belonged to the old coefficients: "Bright Slap" to "So Dark" peaked in the hundreds, and
// stepped automation of "Colour" and "Delay Time" overflowed. The cut-off now glides.
TEST(Faults, AFarJumpOfTheCutOffStaysNearFullScale) {
    struct Case {
        const char* what;
        int frames;
    };
    for (const Case& c : {Case{"blocks of 64", 64}, Case{"blocks of 512", 512}, Case{"blocks of 7", 7}}) {
        SCOPED_TRACE(c.what);
        DirectEffect fx(11, 512);  // "Bright Slap": the filter wide open
        PeakOfMaterial(fx, 44100 / c.frames, c.frames);
        fx.fx->setProgram(12);  // "So Dark": the lowest cut-off
        EXPECT_LT(PeakOfMaterial(fx, 44100 / c.frames, c.frames), 4.0f);
    }
    DirectEffect fx(11, 512);
    float peak = 0.0f;
    for (int b = 0; b < 2000; ++b) {  // "Colour" and "Delay Time" stepping every 32 frames
        fx.Set(kColour, float(b % 2));
        fx.Set(kDelayTime, float((b / 2) % 2));
        peak = std::max(peak, PeakOfMaterial(fx, 1, 32));
    }
    EXPECT_LT(peak, 4.0f);
}

// The glide only acts on far jumps: a step within 1.5× per 64 frames designs the target.
TEST(ControlRate, TheCutOffReachesItsTargetOrMovesByAtMostTheStep) {
    DirectEffect fx(0, 512);
    fx.Set(kColour, 0.0f);
    fx.Set(kDelayTime, 0.0f);
    fx.fx->PreRender(512);
    EXPECT_EQ(fx.fx->GetFilterDesign().cutoff, 0.25f);
    fx.Set(kColour, 0.6f);  // 0.2 × base rate 1: a step of 0.25 → 0.2, within 1.5×
    fx.fx->PreRender(512);
    EXPECT_EQ(fx.fx->GetFilterDesign().cutoff, 0.6f * -0.5f + 0.5f);
    fx.Set(kColour, 1.0f);  // 0.02: far; each block of 64 or more moves 1.5×
    fx.fx->PreRender(512);
    EXPECT_FLOAT_EQ(fx.fx->GetFilterDesign().cutoff, 0.2f / 1.5f);
    for (int b = 0; b < 10; ++b) fx.fx->PreRender(512);
    EXPECT_EQ(fx.fx->GetFilterDesign().cutoff, 0.02f);
}

TEST(Blocks, ALongerBlockThanAnnouncedRendersAsConsecutiveBlocks) {
    DirectEffect whole(10, 256), pieces(10, 256);
    const std::vector<float> left = Material(1000, 0), right = Material(1000, 1);
    std::vector<float> wl(1000), wr(1000), pl(1000), pr(1000);
    for (int round = 0; round < 3; ++round) {
        whole.Process(left.data(), right.data(), wl.data(), wr.data(), 1000);
        for (int at : {0, 256, 512, 768})
            pieces.Process(&left[size_t(at)], &right[size_t(at)], &pl[size_t(at)], &pr[size_t(at)],
                           std::min(256, 1000 - at));
        ASSERT_EQ(wl, pl);
        ASSERT_EQ(wr, pr);
    }
}

TEST(Blocks, AnEmptyBlockChangesNothing) {
    DirectEffect with(4), without(4);
    const std::vector<float> left = Material(512, 0), right = Material(512, 1);
    std::vector<float> a(512), b(512), c(512), d(512);
    for (int block = 0; block < 10; ++block) {
        with.Process(left.data(), right.data(), a.data(), b.data(), 0);
        with.Process(left.data(), right.data(), a.data(), b.data(), 512);
        without.Process(left.data(), right.data(), c.data(), d.data(), 512);
        ASSERT_EQ(a, c);
        ASSERT_EQ(b, d);
    }
}

TEST(Blocks, TheHostsFloatingPointModeIsGivenBack) {
    DirectEffect fx;
    const unsigned saved = _mm_getcsr();
    for (unsigned mode : {saved & ~0x8040u, saved | 0x8040u}) {
        _mm_setcsr(mode);
        RenderTone(fx, 1, 0.5f);
        EXPECT_EQ(_mm_getcsr() & 0x8040u, mode & 0x8040u);
    }
    _mm_setcsr(saved);
}

TEST(Blocks, DecayingStateIsFlushedRatherThanLeftSubnormal) {
    DirectEffect fx(1);
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved & ~0x8040u);  // a host that leaves denormals on
    RenderTone(fx, 40, 0.8f);
    bool reachedZero = false;
    for (int b = 0; b < 400 && !reachedZero; ++b) {
        RenderTone(fx, 1, 0.0f);
        const float e = fx.Kernel(0).GetState().envelope;
        ASSERT_TRUE(e == 0.0f || std::fabs(e) >= FLT_MIN) << "subnormal envelope " << e;
        reachedZero = e == 0.0f;
    }
    _mm_setcsr(saved);
    EXPECT_TRUE(reachedZero);
}

}  // namespace
