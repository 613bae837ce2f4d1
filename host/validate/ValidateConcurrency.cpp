// Hosts run many instances of one plug-in at once, each on its own audio thread. An
// instance must sound as if it were alone: given the same input and automation, every
// concurrent instance produces bit for bit what one instance produced by itself.
#include <algorithm>
#include <cstring>
#include <latch>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "host/validate/ValidateContext.h"
#include "host/validate/ValidateInstance.h"
#include "host/validate/ValidateSections.h"
#include "host/validate/ValidateStream.h"

namespace host {

namespace {

// The block size and count also fix the layout of a recording: Play writes by them and
// FirstDifference divides by them.
constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;
constexpr int kBlocks = 200;  // about a second

// One automation step: Play sets the parameter to the value just before it processes that block.
struct Change {
    int block;
    int parameter;
    float value;
};

// Draws three changes at every fourth block, so 200 blocks give 50 rounds and at most 150 entries.
// Block numbers never decrease along the plan, and Play's single cursor depends on that order. The
// parameter count must be at least 1, because the draw ranges from 0 to parameters - 1.
std::vector<Change> MakePlan(std::mt19937& random, int parameters, int skippedParameter) {
    std::vector<Change> plan;
    std::uniform_int_distribution<int> which(0, parameters - 1);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (int block = 0; block < kBlocks; block += 4)
        for (int k = 0; k < 3; ++k) {
            const int p = which(random);
            // A dropped draw takes no value from the generator and is not replaced. The caller
            // passes the OSC offset here, since automating it would override the offset given to
            // each concurrent instance.
            if (p != skippedParameter) plan.push_back({block, p, value(random)});
        }
    return plan;
}

// Processes the plan and keeps every output sample, channel after channel.
std::vector<float> Play(ValidateContext& context, ValidateInstance& instance,
                        const std::vector<Change>& plan, uint32_t noiseSeed,
                        const std::string& where) {
    ValidateStream stream(context, instance, SignalKind::Noise, noiseSeed, kBlock);
    std::vector<float> recorded(size_t(instance.outputs()) * kBlocks * kBlock);
    size_t next = 0;
    for (int block = 0; block < kBlocks; ++block) {
        // Several changes may fall in one block, even to the same parameter; they are applied in
        // plan order, so the last one holds.
        for (; next < plan.size() && plan[next].block == block; ++next)
            instance.plugin().setParameter(plan[next].parameter, plan[next].value);
        // An empty recording is how the caller learns that a block failed.
        if (!stream.Block(kBlock, where + ", block " + std::to_string(block))) return {};
        // Each channel owns 200 * 256 = 51200 consecutive samples, so channel 1, block 3 starts at
        // (1 * 200 + 3) * 256 = 51968.
        for (int c = 0; c < instance.outputs(); ++c)
            std::copy_n(stream.buffers().output(c), kBlock,
                        recorded.begin() + (ptrdiff_t(c) * kBlocks + block) * kBlock);
    }
    return recorded;
}

std::string FirstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    // Compares bits, not values: 0.0 and -0.0 differ, while two NaNs with the same bits agree.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) {
            // Undoes the layout of Play: index 51300 is channel 1, frame 100.
            const size_t perChannel = size_t(kBlocks) * kBlock;
            return "channel " + std::to_string(i / perChannel) + ", frame " +
                   std::to_string(i % perChannel) + ": " + std::to_string(a[i]) + " instead of " +
                   std::to_string(b[i]);
        }
    return "lengths differ";
}

}  // namespace

void ValidateConcurrency(ValidateContext& context) {
    PluginModule* module = context.module();
    if (!module) return;
    const ValidateFeatures& features = context.features();
    const int count = context.options().concurrentInstances;
    const uint32_t noiseSeed = context.sectionSeed();

    std::vector<Change> plan;
    // The inner scope destroys the lone instance before the others are built, so the reference
    // really comes from one instance by itself.
    std::vector<float> reference;
    {
        ValidateInstance alone(context, *module, kRate, kBlock);
        if (!alone.ok()) return;
        plan = MakePlan(context.random(), alone.effect()->numParams, features.oscOffset);
        reference = Play(context, alone, plan, noiseSeed, "the instance alone");
        if (reference.empty()) return;
    }

    std::vector<std::unique_ptr<ValidateInstance>> instances;
    for (int i = 0; i < count; ++i) {
        instances.push_back(std::make_unique<ValidateInstance>(context, *module, kRate, kBlock));
        if (!instances.back()->ok()) return;
        // Each with its own OSC server listening, as in a session with remote control.
        if (features.osc)
            instances.back()->plugin().setParameter(features.oscOffset, NormalisedOscOffset(1 + i));
    }
    // Sized before the threads start, so each thread assigns only its own element and needs no
    // lock.
    std::vector<std::vector<float>> outputs(static_cast<size_t>(count));
    // Holds every thread until the last has arrived; without it the first could finish before the
    // last began, and little would overlap.
    std::latch start(count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            outputs[size_t(i)] = Play(context, *instances[size_t(i)], plan, noiseSeed,
                                      "concurrent instance " + std::to_string(i + 1));
        });
    // The threads use these locals by reference, so all must end before the instances are
    // destroyed and the outputs read.
    for (std::thread& t : threads) t.join();
    instances.clear();

    for (int i = 0; i < count; ++i) {
        const std::vector<float>& got = outputs[size_t(i)];
        if (got.empty()) continue;  // already reported
        context.Check(std::memcmp(got.data(), reference.data(), got.size() * sizeof(float)) == 0,
                      "concurrent instance " + std::to_string(i + 1) +
                          " differs from the instance alone at " + FirstDifference(got, reference));
    }
    context.Figure(std::to_string(count) + " instances at once, " + std::to_string(kBlocks) +
                   " blocks of " + std::to_string(kBlock) + " frames at " +
                   std::to_string(int(kRate)) + " Hz, " + std::to_string(plan.size()) +
                   " parameter changes each" + (features.osc ? ", each with its OSC port open" : ""));
}

}  // namespace host
