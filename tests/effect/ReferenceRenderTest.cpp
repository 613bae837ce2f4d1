// The effect's output against the straightforward second rendering, sample for sample:
// every factory program, automation of every kind of parameter, odd block lengths,
// in-place buffers, and the built module loaded as a host loads it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EffectTestSupport.h"
#include "ReferenceSoravel.h"
#include "effect/SoravelParameters.h"
#include "host/PluginLoader.h"
#include "support/TestSupport.h"

using effecttest::DirectEffect;
using effecttest::Material;

namespace {

// Feeds the effect and the reference rendering the same samples, program and parameter changes,
// and requires identical results. ExpectSameRendering is the common path: it sets up both sides,
// applies changes before the block they name, compares the meters after each block and the audio
// once at the end. The factory programs and the automation test go through it, while the last test
// repeats the comparison with the module loaded through the host classes.
constexpr float kRate = 44100.0f;

/// Index of the first sample whose bits differ, or -1.
long FirstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    // Compares bits, not values: 0 and -0 count as different, while NaNs with the same bits count
    // as equal. The second vector must be at least as long as the first.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return long(i);
    return -1;
}

// Writes the table's values straight into the reference, which reads them at its next Block. The
// table is completed first because it is read here directly and not through the effect.
void LoadProgram(reference::Effect& ref, int program) {
    soravel::CompleteFactoryPresets();
    for (int id = 0; id < 19; ++id) ref.p[id] = soravel::kFactoryPresets[program].values[id];
}

// Takes effect just before the block with this number. The value goes unconverted to both sides,
// so it is in the parameter's own units.
struct Change {
    int block;
    int param;
    float value;
};

/// Renders `blocks` blocks of the given lengths (cycled) through both, applying the
/// changes at block boundaries, and compares every output sample and the meters.
void ExpectSameRendering(int program, const std::vector<int>& lengths, int blocks,
                         const std::vector<Change>& changes, bool inPlace) {
    int total = 0;
    // The material is one continuous signal cut into blocks, so its full length is needed first.
    // The automation test's seven lengths add up to 1078; its 40 blocks make five cycles and five
    // more blocks, 5 * 1078 + 953 = 6343 frames.
    for (int b = 0; b < blocks; ++b) total += lengths[size_t(b) % lengths.size()];
    const std::vector<float> left = Material(size_t(total), 0, 1.2f);
    const std::vector<float> right = Material(size_t(total), 1, 1.2f);

    DirectEffect fx(program, 512, kRate);
    reference::Effect ref(kRate);
    LoadProgram(ref, program);

    const size_t frames = size_t(total);
    std::vector<float> gotL(frames), gotR(frames), refL(frames), refR(frames);
    int at = 0;
    for (int b = 0; b < blocks; ++b) {
        for (const Change& c : changes)
            if (c.block == b) {
                fx.Set(c.param, c.value);
                ref.p[c.param] = c.value;
            }
        const int n = lengths[size_t(b) % lengths.size()];
        if (inPlace) {
            // The in-place run places the input in the output buffer and passes that buffer as
            // both. The originals stay intact for the reference.
            std::copy(left.begin() + at, left.begin() + at + n, gotL.begin() + at);
            std::copy(right.begin() + at, right.begin() + at + n, gotR.begin() + at);
            fx.Process(&gotL[size_t(at)], &gotR[size_t(at)], &gotL[size_t(at)], &gotR[size_t(at)],
                       n);
        } else {
            fx.Process(&left[size_t(at)], &right[size_t(at)], &gotL[size_t(at)], &gotR[size_t(at)],
                       n);
        }
        // The reference always gets separate buffers, so an in-place run can differ only through
        // the effect itself.
        const float* in[2] = {&left[size_t(at)], &right[size_t(at)]};
        float* out[2] = {&refL[size_t(at)], &refR[size_t(at)]};
        ref.Block(in, out, n);
        at += n;

        DataToGui* gui = fx.fx->GetDataToGui();
        // Exact equality is intended. A failure returns from this helper at once, so the message
        // names the first diverging block and the audio comparison is not reached.
        ASSERT_EQ(gui->envelope[0].load(), ref.meters[0]) << "block " << b;
        ASSERT_EQ(gui->envelope[1].load(), ref.meters[1]) << "block " << b;
        ASSERT_EQ(gui->delayTime.load(), ref.delayTime) << "block " << b;
    }
    EXPECT_EQ(FirstDifference(gotL, refL), -1) << "left channel";
    EXPECT_EQ(FirstDifference(gotR, refR), -1) << "right channel";
}

class FactoryProgram : public testing::TestWithParam<int> {};

TEST_P(FactoryProgram, RendersSampleForSampleAsTheReference) {
    // 48 blocks of 512: past the longest factory delay (about 6600 samples), so the
    // delayed signal and its feedback are part of the comparison.
    ExpectSameRendering(GetParam(), {512}, 48, {}, false);
}

// Range excludes its upper end, so this covers programs 0 to 14.
INSTANTIATE_TEST_SUITE_P(AllPrograms, FactoryProgram, testing::Range(0, 15));

TEST(ReferenceRendering, AutomationOddBlockLengthsAndInPlaceBuffers) {
    // Block numbers count from 0 and must stay below the 40 blocks rendered, or the change is
    // never applied. With the lengths below, the fade at block 6 covers just 6 frames, and the one
    // at block 9 a single frame, where the weight is 0 and the output is entirely the old result.
    const std::vector<Change> changes = {
        {3, soravel::kMix, 0.0f},         {3, soravel::kDryMix, 0.0f},  // pass-through
        {6, soravel::kMix, 100.0f},                                     // fade from it
        {9, soravel::kDucking, 12.0f},    {12, soravel::kDryMix, 70.0f},
        {14, soravel::kSize, 0.0f},  // shorter line: the index lies above the mask
        {17, soravel::kDelayTime, 0.02f}, {20, soravel::kColour, 0.8f},
        {22, soravel::kSize, 5.0f},       {25, soravel::kSpread, 0.4f},
        {27, soravel::kLfo2Depth, 0.7f},  {29, soravel::kEnvLfo1Spread, -0.6f},
        {31, soravel::kFeedback, 105.0f}, {33, soravel::kFeedbackPath, 0.5f},
    };
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "separate buffers");
        ExpectSameRendering(10, {512, 100, 1, 7, 333, 119, 6}, 40, changes, inPlace);
    }
}

TEST(ReferenceRendering, TheLoadedModuleRendersAsTheReference) {
    host::PluginModule module(testsupport::SoravelModulePath());
    ASSERT_TRUE(module.isLoaded()) << module.error();
    for (int program : {4, 10}) {
        SCOPED_TRACE(program);
        host::Plugin plugin(module.instantiate());
        ASSERT_NE(plugin.effect(), nullptr);
        plugin.start(kRate, 256);
        // Selected before the first process call, so that both sides begin their first block with
        // the same program and no earlier audio.
        plugin.setProgram(program);
        reference::Effect ref(kRate);
        LoadProgram(ref, program);

        constexpr int kBlock = 256, kBlocks = 40;
        const std::vector<float> left = Material(kBlock * kBlocks, 0);
        const std::vector<float> right = Material(kBlock * kBlocks, 1);
        std::vector<float> gotL(left.size()), gotR(left.size()), refL(left.size()),
            refR(left.size());
        for (int b = 0; b < kBlocks; ++b) {
            const size_t at = size_t(b) * kBlock;
            // The process call wants writable pointers. The reference reads the same samples right
            // afterwards, so the module must leave its inputs unchanged.
            float* in[2] = {const_cast<float*>(&left[at]), const_cast<float*>(&right[at])};
            float* out[2] = {&gotL[at], &gotR[at]};
            plugin.process(in, out, kBlock);
            const float* refIn[2] = {&left[at], &right[at]};
            float* refOut[2] = {&refL[at], &refR[at]};
            ref.Block(refIn, refOut, kBlock);
        }
        EXPECT_EQ(FirstDifference(gotL, refL), -1);
        EXPECT_EQ(FirstDifference(gotR, refR), -1);
    }
}

}  // namespace
