// The delay kernel: the clocked line seen through identity filters, the saturator, the
// feedback bound, and the mix, pass-through, cross-fade and in-place paths of a block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "EffectTestSupport.h"
#include "effect/SoravelParameters.h"

using namespace soravel;
using effecttest::DirectEffect;
using effecttest::Material;
using Kernel = OrnuSoravel::CSoravelKernel;

namespace {

constexpr float kSaturatedOne = 1.0f - 0.148148149f;  // what the clipper makes of 1

/// One kernel's loop on its own, with filters that pass their input unchanged.
struct Core {
    float identity[11] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    std::vector<float> line = std::vector<float>(soravel::kMaxDelayStages, 0.0f);
    Kernel::KernelState state{};
    ChebyshevEvaluator<5> in{identity}, out{identity};
    OrnuSoravel::PreComp gains{1.0f, 0.0f, 0.0f};  // all wet, nothing ducked
    OrnuSoravel::PreCompNoInterp values{0, 0, 1, 0, 0, 0, 0, 0, 0.99f, 255};

    std::vector<float> Run(const std::vector<float>& input, float rate) {
        std::vector<float> output(input.size());
        soravel::ProcessCore(input.data(), output.data(), input.size(), line.data(), state, in,
                             out, rate, gains, values);
        return output;
    }
};

std::vector<float> Impulse(size_t frames, size_t at, float amplitude = 1.0f) {
    std::vector<float> v(frames, 0.0f);
    v[at] = amplitude;
    return v;
}

TEST(KernelCore, AtRateOneAnImpulseComesOut257SamplesLaterThroughTheSaturator) {
    Core core;
    const std::vector<float> out = core.Run(Impulse(700, 10), 1.0f);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], i == 267 ? kSaturatedOne : 0.0f) << i;
}

TEST(KernelCore, TheSaturatorClipsSoftlyAndReachesOneAtOneAndAHalf) {
    struct Case {
        float in, out;
    };
    for (const Case& c : {Case{0.5f, 0.5f - 0.148148149f * 0.125f}, Case{-1.0f, -kSaturatedOne},
                          Case{1.5f, 1.5f - 0.148148149f * 3.375f}, Case{1.6f, 1.0f},
                          Case{-2.0f, -1.0f}, Case{1e15f, 1.0f}, Case{-1e15f, -1.0f}}) {
        SCOPED_TRACE(c.in);
        Core core;
        EXPECT_EQ(core.Run(Impulse(300, 0, c.in), 1.0f)[257], c.out);
    }
}

TEST(KernelCore, AtHalfRateOnlyImpulsesOnATickAreSampledAndComeOutSpread) {
    Core odd;
    const std::vector<float> out = odd.Run(Impulse(1200, 11), 0.5f);
    for (size_t i = 0; i < out.size(); ++i) {
        const float expected = i == 11 + 514                    ? kSaturatedOne
                               : i == 11 + 513 || i == 11 + 515 ? 0.5f * kSaturatedOne
                                                                : 0.0f;
        EXPECT_EQ(out[i], expected) << i;
    }
    Core even;  // falls between two ticks and is lost
    for (float v : even.Run(Impulse(1200, 10), 0.5f)) EXPECT_EQ(v, 0.0f);
}

// Ticks between samples: a tick writes the line's input interpolated back to the tick's
// own time, and the output reads between the last two values read, by the clock phase. A
// ramp makes both exact: at rate x the k-th tick falls k / x − 1 samples after the first
// sample, so the line holds the input ramp at those times, and a line that holds a ramp
// reads out as a ramp.
TEST(KernelCore, TicksBetweenSamplesInterpolateToTheTicksOwnTime) {
    constexpr float kSlope = 1e-3f;
    for (float rate : {0.3f, 0.73f}) {
        SCOPED_TRACE(rate);
        Core writes;
        std::vector<float> ramp(300);
        for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = kSlope * float(i);
        writes.Run(ramp, rate);
        const int ticks = writes.state.index;
        ASSERT_GT(ticks, 60);
        for (int k = 1; k <= ticks; ++k) {
            const float d = kSlope * (float(k) / rate - 1.0f);
            EXPECT_NEAR(writes.line[size_t(k - 1)], d - 0.148148149f * (d * d * d), 1e-6f) << k;
        }

        Core reads;
        for (size_t n = 0; n < 256; ++n) reads.line[n] = kSlope * float(n + 1);
        const std::vector<float> out = reads.Run(std::vector<float>(300, 0.0f), rate);
        ASSERT_LT(reads.state.index, 256) << "no stage read twice";
        for (size_t j = size_t(1.0f / rate); j < out.size(); ++j)
            EXPECT_NEAR(out[j], kSlope * (float(j + 1) * rate - 1.0f), 1e-6f) << j;
    }
}

TEST(KernelCore, AboveRateOneItStillClocksAtMostOneStagePerSample) {
    Core core;
    core.Run(std::vector<float>(1000, 0.25f), 1.7f);
    EXPECT_EQ(core.state.index, 1000 & 255);
}

TEST(KernelCore, RateZeroStopsTheClockAndHoldsTheLastRead) {
    Core core;
    std::vector<float> loud(600);
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = 0.5f * std::sin(0.1f * float(i));
    core.Run(loud, 1.0f);
    const int32_t index = core.state.index;
    const std::vector<float> held = core.Run(std::vector<float>(300, 0.0f), 0.0f);
    EXPECT_EQ(core.state.index, index);
    for (float v : held) EXPECT_EQ(v, held[0]);
    EXPECT_NE(held[0], 0.0f);
}

TEST(KernelCore, TheLineStaysWithinOneAtFeedback110PercentThroughTheInnerPath) {
    Core core;
    float coefficients[11], gain;
    computeChebyshev(5, -1.0f, 0.25f, coefficients, coefficients + 6, gain);
    for (int k = 0; k < 6; ++k) coefficients[k] *= 1.0f / gain;
    core.in.SetCoefficients(coefficients);
    core.out.SetCoefficients(coefficients);
    core.values.innerFeedback = 1.1f;
    core.values.delayMask = 1023;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> input(4096);
    for (int round = 0; round < 40; ++round) {
        for (float& v : input) v = round < 10 ? noise(random) : 0.0f;  // then the loop alone
        for (float v : core.Run(input, 0.73f)) ASSERT_LE(std::fabs(v), 2.0f);
        for (float v : core.line) ASSERT_LE(std::fabs(v), 1.0f);
    }
    float peak = 0;
    for (float v : core.line) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.5f);  // still ringing: the test exercised the bound
}

TEST(KernelCore, BelowTheGainThresholdsTheBlockIsCopiedAndNothingMoves) {
    Core core;
    core.Run(Material(500, 0), 0.6f);
    const Kernel::KernelState state = core.state;
    const std::vector<float> line = core.line;
    core.gains = {0.0009f, 0.0009f, 0.5f};
    const std::vector<float> in = Material(300, 1);
    EXPECT_EQ(core.Run(in, 0.6f), in);
    EXPECT_EQ(std::memcmp(&state, &core.state, sizeof state), 0);
    EXPECT_EQ(line, core.line);
}

// ---- whole blocks through the effect -----------------------------------------------

/// Renders `blocks` blocks of 512 of the material through an effect, into one buffer.
std::vector<float> Render(DirectEffect& fx, const std::vector<float>& input, int channel = 0) {
    std::vector<float> out(input.size()), other(512);
    for (size_t at = 0; at + 512 <= input.size(); at += 512) {
        if (channel == 0)
            fx.Process(&input[at], &input[at], &out[at], other.data(), 512);
        else
            fx.Process(&input[at], &input[at], other.data(), &out[at], 512);
    }
    return out;
}

TEST(KernelBlock, MixAndDryMixAtZeroPassTheInputBitForBitAndTheMetersRest) {
    DirectEffect fx;
    fx.Set(kMix, 0);
    fx.Set(kDryMix, 0);
    const std::vector<float> in = Material(512 * 20, 0, 1.0f);
    EXPECT_EQ(Render(fx, in), in);
    EXPECT_EQ(fx.Kernel(0).GetState().envelope, 0.0f);
    EXPECT_EQ(fx.fx->GetDataToGui()->envelope[0].load(), 0.0f);
}

TEST(KernelBlock, FullyWetTheDryPathNoLongerMatters) {
    const std::vector<float> in = Material(512 * 40, 0);
    DirectEffect filteredDry(1), directDry(1);
    filteredDry.Set(kMix, 100);
    filteredDry.Set(kDryMix, 100);
    directDry.Set(kMix, 100);
    directDry.Set(kDryMix, 0);
    const std::vector<float> a = Render(filteredDry, in), b = Render(directDry, in);
    for (size_t i = 512; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-6f) << i;
}

TEST(KernelBlock, FullyDryWithDryMixAtOneHundredItIsTheColourFilteredInput) {
    const std::vector<float> in = Material(512 * 10, 0);
    DirectEffect fx(12);  // "So Dark": Colour 1
    fx.Set(kMix, 0);
    const std::vector<float> out = Render(fx, in);
    ChebyshevEvaluator<5> colour(fx.fx->GetFilterDesign().b);
    for (size_t i = 0; i < in.size(); ++i) {
        const float expected = colour.Step(in[i]);
        if (i >= 512) {  // after the first block's fade
            ASSERT_NEAR(out[i], expected, 1e-6f) << i;
        }
    }
}

TEST(KernelBlock, AFadeStartsAtTheOldResultAndRampsTowardsTheNew) {
    DirectEffect fx;
    fx.Set(kMix, 0);
    fx.Set(kDryMix, 0);
    const std::vector<float> in = Material(512 * 4, 0);
    Render(fx, std::vector<float>(in.begin(), in.begin() + 1024));  // frozen: pass-through
    fx.Set(kMix, 100);
    std::vector<float> out(512), other(512);
    fx.Process(&in[1024], &in[1024], out.data(), other.data(), 512);
    ASSERT_TRUE(fx.fx->PreCompChanged());
    EXPECT_EQ(out[0], in[1024]);  // the old result, the input itself

    // The new-gains result from the kernel's state before the block, which the
    // pass-through left as it was at construction.
    std::vector<float> line(soravel::kMaxDelayStages, 0.0f), fresh(512);
    Kernel::KernelState state{};
    ChebyshevEvaluator<5> inFilter(fx.fx->GetFilterDesign().b),
        outFilter(fx.fx->GetFilterDesign().b);
    const float rate =
        soravel::ClockRate(0, fx.fx->Lfo1Phase(), fx.fx->Lfo2Phase(), fx.fx->GetPreCompNoInterp());
    soravel::ProcessCore(&in[1024], fresh.data(), 512, line.data(), state, inFilter, outFilter,
                         rate, fx.fx->GetPreComp(), fx.fx->GetPreCompNoInterp());
    for (size_t k = 0; k < 512; ++k) {
        const float w = float(k) * (1.0f / 512.0f);
        EXPECT_EQ(out[k], w * fresh[k] + in[1024 + k] - in[1024 + k] * w) << k;
    }
}

// A change of "Ducking" alone fades like a change of "Mix": with the delayed signal and the
// envelope well away from zero, the block starts at the old gains' result and ends near
// the new one.
TEST(KernelBlock, AChangeOfDuckingAloneFadesFromTheOldResult) {
    DirectEffect steady(1), ducked(1);  // "With Feedback": 3.4 dB, a delay of 9500 samples
    const std::vector<float> in = Material(512 * 31, 0);
    std::vector<float> a(512), b(512), other(512);
    for (size_t at = 0; at + 512 <= in.size(); at += 512) {
        const bool last = at + 1024 > in.size();
        if (last) ducked.Set(kDucking, 20.0f);
        steady.Process(&in[at], &in[at], a.data(), other.data(), 512);
        ducked.Process(&in[at], &in[at], b.data(), other.data(), 512);
        if (!last) {
            ASSERT_EQ(a, b);
        }
    }
    ASSERT_GT(steady.Kernel(0).GetState().envelope, 0.1f);
    EXPECT_TRUE(ducked.fx->PreCompChanged());
    EXPECT_EQ(b[0], a[0]);
    double difference = 0;
    for (size_t k = 384; k < 512; ++k) difference += std::fabs(double(b[k]) - double(a[k]));
    EXPECT_GT(difference / 128, 1e-3) << "the new gains take over towards the block's end";
}

TEST(KernelBlock, InPlaceBuffersGiveTheSameResultAsSeparateOnes) {
    const std::vector<float> left = Material(512 * 30, 0), right = Material(512 * 30, 1);
    DirectEffect separate(10), inPlace(10);
    std::vector<float> outL(512), outR(512), bufL(512), bufR(512);
    for (int b = 0; b < 30; ++b) {
        if (b % 7 == 3) {  // a fading block now and then
            separate.Set(kMix, float(20 + b));
            inPlace.Set(kMix, float(20 + b));
        }
        const size_t at = size_t(b) * 512;
        separate.Process(&left[at], &right[at], outL.data(), outR.data(), 512);
        std::copy(left.begin() + long(at), left.begin() + long(at) + 512, bufL.begin());
        std::copy(right.begin() + long(at), right.begin() + long(at) + 512, bufR.begin());
        inPlace.Process(bufL.data(), bufR.data(), bufL.data(), bufR.data(), 512);
        ASSERT_EQ(outL, bufL) << "block " << b;
        ASSERT_EQ(outR, bufR) << "block " << b;
    }
}

}  // namespace
