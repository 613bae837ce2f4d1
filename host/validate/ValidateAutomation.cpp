// What hosts do to a running effect: automation that splits blocks every 32 frames and
// sets every parameter, parameter and program changes from the interface thread while the
// audio thread processes, and suspend/resume with new block sizes and rates between blocks.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "host/validate/ValidateContext.h"
#include "host/validate/ValidateInstance.h"
#include "host/validate/ValidateSections.h"
#include "host/validate/ValidateStream.h"

namespace host {

namespace {

constexpr int kAutomationFrames = 32;
constexpr double kAutomationSeconds = 2.0;
constexpr double kConcurrentSeconds = 2.0;
constexpr long kConcurrentOperations = 100000;
constexpr int kReconfigurations = 300;
constexpr float kRates[] = {22050, 44100, 48000, 88200, 96000, 192000};
constexpr int kBlockSizes[] = {1, 7, 64, 512, 1024, 4096, 8192};

// Ends of the range come up more often than a uniform draw would give them.
float RandomNormalised(std::mt19937& random) {
    // The low four bits of one draw decide: remainder 0 gives 0.0 and remainder 1 gives 1.0, a
    // chance of 1 in 16 for each end. The other 14 cases draw again from a half-open range that
    // leaves out 1.0, so the top end depends on its own case.
    const uint32_t r = random();
    if (r % 16 == 0) return 0.0f;
    if (r % 16 == 1) return 1.0f;
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
}

// The instance is announced 512 frames but is fed 32 at a time, as by a host that cuts its blocks
// at automation points. That makes 48000 * 2.0 / 32 = 3000 blocks, with all parameters written
// before each one. A failed block ends the run without a figure.
void AutomateEvery32Frames(ValidateContext& context, const PluginModule& module) {
    constexpr float rate = 48000.0f;
    ValidateInstance instance(context, module, rate, 512);
    if (!instance.ok()) return;
    ValidateStream stream(context, instance, SignalKind::Noise, context.sectionSeed(), kAutomationFrames);
    const int parameters = instance.effect()->numParams;
    const long chunks = long(rate * kAutomationSeconds) / kAutomationFrames;
    for (long chunk = 0; chunk < chunks; ++chunk) {
        for (int p = 0; p < parameters; ++p)
            instance.plugin().setParameter(p, RandomNormalised(context.random()));
        if (!stream.Block(kAutomationFrames, "automation of every parameter every 32 frames, frame " +
                                                  std::to_string(chunk * kAutomationFrames)))
            return;
    }
    context.Figure(std::to_string(chunks * parameters) + " automated values over " +
                   std::to_string(chunks) + " blocks of 32 frames, output peak " +
                   std::to_string(stream.peak()));
}

// One thread calls setters and getters while this one processes the same effect, with no lock here
// between them: that overlap is the test. The atomics carry only a stop flag and a count, so
// relaxed order is enough, and the join makes the final count complete.
void ChangeFromAnotherThread(ValidateContext& context, const PluginModule& module) {
    constexpr float rate = 44100.0f;
    constexpr int block = 64;
    ValidateInstance instance(context, module, rate, block);
    if (!instance.ok()) return;
    ValidateStream stream(context, instance, SignalKind::Sine, context.sectionSeed(), block);
    std::atomic<bool> done{false};
    std::atomic<long> operations{0};
    // The seed is drawn in the capture list, which is evaluated on the calling thread, so the new
    // thread does not share the context's generator. How the two threads interleave still varies
    // between runs.
    std::thread interfaceThread([&, seed = uint32_t(context.random()())] {
        std::mt19937 random(seed);
        Plugin& plugin = instance.plugin();
        const int parameters = plugin.effect()->numParams;
        // At least 1, because it serves as a modulus; an effect without programs is sent program
        // 0.
        const int programs = std::max(1, int(plugin.effect()->numPrograms));
        while (!done.load(std::memory_order_relaxed)) {
            const int p = int(random() % uint32_t(parameters));
            // Values 4 to 7 set a parameter, half of all operations. The getters' results are
            // dropped, since only their running beside the audio matters.
            switch (random() % 8) {
                case 0: plugin.setProgram(int(random() % uint32_t(programs))); break;
                case 1: plugin.getParameter(p); break;
                case 2: plugin.parameterDisplay(p); break;
                case 3: plugin.programName(); break;
                default: plugin.setParameter(p, RandomNormalised(random)); break;
            }
            operations.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // Audio at full speed is far quicker than real time: it goes on until the interface
    // thread has made its share of changes, so that the two really overlap.
    const long minimumBlocks = long(rate * kConcurrentSeconds) / block;
    // Limits only the wait for the operation count. The 88200 / 64 = 1378 minimum blocks are due
    // whatever the clock says.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    long blocks = 0;
    while (blocks < minimumBlocks ||
           (operations.load(std::memory_order_relaxed) < kConcurrentOperations &&
            std::chrono::steady_clock::now() < giveUp)) {
        // Leaves the loop rather than the function: the thread uses locals by reference and must
        // be joined below, as destroying a joinable std::thread terminates the process.
        if (!stream.Block(block, "changes from the interface thread, block " + std::to_string(blocks))) break;
        ++blocks;
    }
    done = true;
    interfaceThread.join();
    context.Figure(std::to_string(operations.load()) + " parameter and program operations from a "
                   "second thread during " + std::to_string(blocks) + " blocks of " +
                   std::to_string(block) + " frames");
}

void SuspendResumeAndResize(ValidateContext& context, const PluginModule& module) {
    ValidateInstance instance(context, module, 44100.0f, 512);
    if (!instance.ok()) return;
    constexpr int largest = *std::max_element(std::begin(kBlockSizes), std::end(kBlockSizes));
    // One stream serves every reconfiguration, so it is sized for the largest entry, 8192.
    ValidateStream stream(context, instance, SignalKind::Noise, context.sectionSeed(), largest);
    std::mt19937& random = context.random();
    float rate = 44100.0f;
    long frames = 0;
    for (int i = 0; i < kReconfigurations; ++i) {
        if (i % 10 == 9) rate = kRates[random() % std::size(kRates)];
        const int announced = kBlockSizes[random() % std::size(kBlockSizes)];
        // Cycles 3, 10, 17 and so on, 43 of the 300, take this branch.
        if (i % 7 == 3) {
            instance.plugin().suspend();  // and back with nothing changed
            instance.plugin().resume();
        } else {
            instance.Reconfigure(rate, announced);
        }
        const int blocks = 1 + int(random() % 3);
        for (int b = 0; b < blocks; ++b) {
            const int n = 1 + int(random() % uint32_t(instance.blockSize()));
            if (!stream.Block(n, "after reconfiguration " + std::to_string(i) + " (" +
                                     std::to_string(int(rate)) + " Hz, largest block " +
                                     std::to_string(instance.blockSize()) + "), " +
                                     std::to_string(n) + "-frame block"))
                return;
            frames += n;
        }
    }
    context.Figure(std::to_string(kReconfigurations) + " suspend/resume cycles with new rates and "
                   "block sizes, " + std::to_string(frames) + " frames between them");
}

}  // namespace

// Each part builds its own instance and returns nothing, so one that stops early does not hold
// back the next.
void ValidateAutomation(ValidateContext& context) {
    PluginModule* module = context.module();
    if (!module) return;
    AutomateEvery32Frames(context, *module);
    ChangeFromAnotherThread(context, *module);
    SuspendResumeAndResize(context, *module);
}

}  // namespace host
