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

/// Loud material played on from block to block, as a host plays a track; it starts where
/// its swell is already loud.
class MaterialStream {
public:
    explicit MaterialStream(float peak = 0.9f) : m_peak(peak) {}

    /// Renders `blocks` blocks of `frames`; answers the largest output magnitude, and
    /// infinity once a sample is not finite (std::max would drop a NaN).
    float Peak(DirectEffect& fx, int blocks, int frames = 512) {
        static const std::vector<float> left = Material(kLength, 0, 1.0f);
        static const std::vector<float> right = Material(kLength, 1, 1.0f);
        const size_t n = size_t(frames);
        std::vector<float> inL(n), inR(n), l(n), r(n);
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b) {
            if (m_at + n > kLength) m_at = 0;
            for (size_t i = 0; i < n; ++i) {
                inL[i] = m_peak * left[m_at + i];
                inR[i] = m_peak * right[m_at + i];
            }
            fx.Process(inL.data(), inR.data(), l.data(), r.data(), frames);
            m_at += n;
            for (size_t i = 0; i < n; ++i)
                for (float v : {l[i], r[i]})
                    peak = std::isfinite(v) ? std::max(peak, std::fabs(v)) : kInf;
        }
        return peak;
    }

private:
    static constexpr size_t kLength = 44100 * 4;
    float m_peak;
    size_t m_at = 44100 * 3 / 10;
};

/// Renders blocks of 512 of loud material; answers whether every one was finite.
bool RenderMaterial(DirectEffect& fx, int blocks, float peak) {
    MaterialStream material(peak);
    return std::isfinite(material.Peak(fx, blocks));
}

bool KernelStateFinite(const Kernel& k) {
    const Kernel::KernelState& s = k.GetState();
    return std::isfinite(s.phase) && s.phase >= 0.0f && s.phase < 1.0f && std::isfinite(s.newest) &&
           std::isfinite(s.previous) && std::isfinite(s.lastInput) && std::isfinite(s.lastOutput) &&
           std::isfinite(s.envelope) && s.index >= 0 && s.index < soravel::kMaxDelayStages;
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
    EXPECT_TRUE(RenderMaterial(fx, 4, 1.4f));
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

// Finite values far outside the ranges must not make a block's arithmetic overflow: the
// block right after the write is finite, and so is everything the line gives back later,
// with the signal path in full use (the delayed signal and the envelope far from zero) in
// every factory program.
TEST(OutOfRangeValues, HugeFiniteValuesKeepEveryBlockFinite) {
    const float huge[] = {1e30f, -1e30f, FLT_MAX, -FLT_MAX, -1000.0f};
    for (int program = 0; program < kNumFactoryPresets; ++program) {
        for (int param = 0; param < kNumParams; ++param) {
            DirectEffect fx(program);
            const float sensible = fx.Get(param);
            MaterialStream material;
            material.Peak(fx, 30);
            for (float value : huge) {
                SCOPED_TRACE(testing::Message() << "program " << program << ", parameter "
                                                << param << " at " << value);
                fx.Set(param, value);
                EXPECT_TRUE(std::isfinite(material.Peak(fx, 1))) << "the block after the write";
                EXPECT_TRUE(std::isfinite(material.Peak(fx, 2))) << "the blocks after it";
                fx.Set(param, sensible);
                material.Peak(fx, 3);
            }
            // Nothing they wrote into the line comes out later: longer than any program's
            // line takes to come round.
            EXPECT_TRUE(std::isfinite(material.Peak(fx, 80)))
                << "program " << program << ", parameter " << param;
        }
    }
}

// Two huge gains in one product overflow even where each alone stays finite: "Mix" and
// "Dry Mix" at once (a host or script that writes one huge value everywhere).
TEST(OutOfRangeValues, HugeFiniteValuesEverywhereAtOnceKeepEveryBlockFinite) {
    for (float value : {1e30f, -1e30f, FLT_MAX, -FLT_MAX}) {
        SCOPED_TRACE(testing::Message() << "every parameter at " << value);
        DirectEffect fx;
        MaterialStream material;
        material.Peak(fx, 30);
        for (int param = 0; param < kNumParams; ++param) fx.Set(param, value);
        EXPECT_TRUE(std::isfinite(material.Peak(fx, 1))) << "the block after the writes";
        EXPECT_TRUE(std::isfinite(material.Peak(fx, 40))) << "the blocks after it";
    }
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
        EXPECT_TRUE(RenderMaterial(fx, 40, 0.8f));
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
        // "Colour" 1 makes the cut-off 0 × the base rate: not a number at the zero.
        for (float colour : {0.0f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << c.delayTime << ", colour " << colour);
            DirectEffect fx;
            fx.Set(kDelayTime, c.delayTime);
            fx.Set(kColour, colour);
            fx.fx->PreRender(512);
            const OrnuSoravel::PreCompNoInterp& values = fx.fx->GetPreCompNoInterp();
            const float lfo1 = fx.fx->Lfo1Phase(), lfo2 = fx.fx->Lfo2Phase();
            EXPECT_EQ(soravel::ClockRate(0, lfo1, lfo2, values), c.rate);
            EXPECT_EQ(soravel::ClockRate(1, lfo1, lfo2, values), c.rate);
            EXPECT_TRUE(RenderMaterial(fx, 100, 0.8f));
            EXPECT_TRUE(KernelStateFinite(fx.Kernel(0)));  // the phase stays below 1
            EXPECT_TRUE(KernelStateFinite(fx.Kernel(1)));
        }
    }
}

// A far jump of the filter's cut-off used to make the recursion ring with histories that
// belonged to the old coefficients: "Bright Slap" to "So Dark" peaked in the hundreds, and
// stepped automation of "Colour" and "Delay Time" overflowed. The cut-off now glides, and
// what is left of the ringing stays near the material's own peak of 0.9.
TEST(Faults, AFarJumpOfTheCutOffStaysNearFullScale) {
    for (int frames : {7, 64, 100, 512, 4096}) {
        SCOPED_TRACE(testing::Message() << "blocks of " << frames);
        DirectEffect fx(11, 4096);  // "Bright Slap": the filter wide open
        MaterialStream material;
        EXPECT_GT(material.Peak(fx, 44100 * 3 / 4 / frames, frames), 0.4f);  // at the swell's height
        fx.fx->setProgram(12);  // "So Dark": the lowest cut-off
        EXPECT_LE(material.Peak(fx, 44100 / frames, frames), 1.1f);
    }
    DirectEffect fx(11, 512);
    MaterialStream material;
    float peak = 0.0f;
    for (int b = 0; b < 2000; ++b) {  // "Colour" and "Delay Time" stepping every 32 frames
        fx.Set(kColour, float(b % 2));
        fx.Set(kDelayTime, float((b / 2) % 2));
        peak = std::max(peak, material.Peak(fx, 1, 32));
    }
    EXPECT_LE(peak, 1.1f);
}

/// One block of silence.
void Block(DirectEffect& fx, int frames) {
    std::vector<float> in(static_cast<size_t>(frames), 0.0f), l(in.size()), r(in.size());
    fx.Process(in.data(), in.data(), l.data(), r.data(), frames);
}

// The glide only acts on far moves: one within 1.25× designs the target at once, a far
// one moves by 1.25× per 64 frames (a shorter block by its share of the step) and runs
// the block in pieces of 64 frames, each with its own design.
TEST(ControlRate, TheCutOffReachesItsTargetOrMovesByAtMostTheStep) {
    DirectEffect fx(0, 512);
    const soravel::FilterGlide& glide = fx.fx->GetFilterGlide();
    fx.Set(kColour, 0.0f);
    fx.Set(kDelayTime, 0.0f);
    Block(fx, 512);
    EXPECT_EQ(fx.fx->GetFilterDesign().cutoff, 0.25f);  // the first design of all: at once
    fx.Set(kColour, 0.55f);  // 0.225 × base rate 1: within 1.25×
    Block(fx, 512);
    EXPECT_EQ(fx.fx->GetFilterDesign().cutoff, 0.55f * -0.5f + 0.5f);
    EXPECT_EQ(glide.count, 0u);

    const float from = fx.fx->GetFilterDesign().cutoff;
    fx.Set(kColour, 1.0f);  // 0.02: far
    Block(fx, 128);
    EXPECT_EQ(fx.fx->GetFilterDesign().cutoff, from / 1.25f / 1.25f);
    ASSERT_EQ(glide.count, 1u);
    EXPECT_EQ(glide.pieces[0].end, 64u);
    float expected[11], gain;
    computeChebyshev(5, -1.0f, from / 1.25f, expected, expected + 6, gain);
    for (int k = 0; k < 6; ++k) expected[k] *= 1.0f / gain;
    for (int k = 0; k < 11; ++k) EXPECT_EQ(glide.pieces[0].coefficients[k], expected[k]) << k;

    const float before = fx.fx->GetFilterDesign().cutoff;
    Block(fx, 32);
    EXPECT_EQ(fx.fx->GetFilterDesign().cutoff, before / std::pow(1.25f, 0.5f));
    EXPECT_EQ(glide.count, 0u);

    float next = fx.fx->GetFilterDesign().cutoff;
    Block(fx, 512);  // eight steps, in eight pieces
    for (int k = 0; k < 8; ++k) next /= 1.25f;
    EXPECT_EQ(fx.fx->GetFilterDesign().cutoff, next);
    ASSERT_EQ(glide.count, 7u);
    for (uint32_t k = 0; k < glide.count; ++k) EXPECT_EQ(glide.pieces[k].end, 64u * (k + 1));
    Block(fx, 512);  // the last step reaches the target: the whole block is one piece
    EXPECT_EQ(fx.fx->GetFilterDesign().cutoff, 0.02f);
    EXPECT_EQ(glide.count, 0u);
}

// An offline bounce with large blocks sounds as playback with small ones: with nothing else
// depending on the block size (no LFO, no change of the cross-faded gains), a far move of
// the cut-off gives the same output sample for sample.
TEST(CutoffGlide, AFarMoveSoundsTheSameWhateverTheBlockSize) {
    const std::vector<float> left = Material(4096 * 8, 0), right = Material(4096 * 8, 1);
    std::vector<float> outputs[3];
    const int sizes[3] = {64, 1024, 4096};
    for (int s = 0; s < 3; ++s) {
        DirectEffect fx(0, 4096);
        fx.Set(kDelayTime, 0.1f);  // cut-off 0.172 at "Colour" 0
        fx.Set(kFeedback, 80.0f);
        std::vector<float>& out = outputs[s];
        out.resize(left.size() * 2);
        std::vector<float> l(4096), r(4096);
        for (size_t at = 0; at < left.size();) {
            // The same blocks for all until the move: the first block's fade from the
            // plain input depends on its length.
            const int frames = at < 4096 * 2 ? 64 : sizes[s];
            if (at == 4096 * 2) fx.Set(kColour, 1.0f);  // 0.02: a move of 8.6×
            fx.Process(&left[at], &right[at], l.data(), r.data(), frames);
            std::copy_n(l.begin(), frames, out.begin() + long(at));
            std::copy_n(r.begin(), frames, out.begin() + long(left.size() + at));
            at += size_t(frames);
        }
        EXPECT_EQ(fx.fx->GetFilterDesign().cutoff, 0.02f);
    }
    EXPECT_TRUE(outputs[0] == outputs[1]) << "blocks of 1024 against 64";
    EXPECT_TRUE(outputs[0] == outputs[2]) << "blocks of 4096 against 64";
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
