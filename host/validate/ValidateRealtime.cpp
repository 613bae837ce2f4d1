// The audio thread must never wait: inside processReplacing (and processEvents, while no
// script asked for MIDI callbacks) the effect allocates nothing and takes no lock. The
// program's interposers count both on the audio thread only, inside those calls only,
// while the host changes programs and parameters between blocks and from a second thread.
#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

#include "host/validate/ValidateContext.h"
#include "host/validate/ValidateEnvironment.h"
#include "host/validate/ValidateEvents.h"
#include "host/validate/ValidateInstance.h"
#include "host/validate/ValidateSections.h"
#include "host/validate/ValidateSignal.h"
#include "host/validate/ValidateBuffers.h"

namespace host {

namespace {

constexpr float kRate = 48000.0f;
constexpr int kMaxBlock = 1024;
constexpr int kBlocks = 3000;
constexpr int kMaxEvents = 16;

// A user "midi.lua" takes the place of the bundle's default script, whatever that requests.
// It asks for no MIDI callback; its timer keeps the script busy on the timer thread
// meanwhile, as a script doing work of its own would, so that any lock the audio thread
// shares with the scripts is also held by another thread.
constexpr const char* kQuietScript =
    "-- Written by the validation: no MIDI callback, a busy timer.\n"
    "requestPeriodicCallback(0.002, function()\n"
    "  local x = 0\n"
    "  for i = 1, 50000 do x = x + i end\n"
    "end)\n";

struct Tally {
    AudioThreadCounts counts;
    long calls = 0;
    long firstBadBlock = -1;
    std::string firstBadContext;

    void Add(const AudioThreadCounts& c, long block, const std::string& context) {
        ++calls;
        if ((c.allocations || c.frees || c.lockCalls) && firstBadBlock < 0) {
            firstBadBlock = block;
            firstBadContext = context;
        }
        counts.allocations += c.allocations;
        counts.frees += c.frees;
        counts.lockCalls += c.lockCalls;
        counts.lockWaits += c.lockWaits;
        counts.longestWaitNanoseconds = std::max(counts.longestWaitNanoseconds, c.longestWaitNanoseconds);
    }
    std::string Text() const {
        return std::to_string(counts.allocations) + " allocations, " + std::to_string(counts.frees) +
               " frees, " + std::to_string(counts.lockCalls) + " lock calls (" +
               std::to_string(counts.lockWaits) + " of them waited, the longest " +
               std::to_string(counts.longestWaitNanoseconds / 1000) + " µs) in " +
               std::to_string(calls) + " calls";
    }
};

void Judge(ValidateContext& context, const Tally& t, const char* call) {
    if (t.firstBadBlock < 0) return;
    context.Fail(std::string(call) + " on the audio thread: " + t.Text() + "; first in block " +
                 std::to_string(t.firstBadBlock) + " (" + t.firstBadContext + ")");
}

}  // namespace

void ValidateRealtime(ValidateContext& context) {
    const AudioThreadProbe* probe = context.options().probe;
    if (!probe) {
        context.Skip("this process does not intercept the allocator and locks (the validation "
                     "test program does)");
        return;
    }
    PluginModule* module = context.module();
    if (!module) return;
    const ValidateFeatures features = context.features();
    context.environment().InstallScript("midi.lua", kQuietScript);
    ValidateInstance instance(context, *module, kRate, kMaxBlock);
    context.environment().ClearScripts();
    if (!instance.ok()) return;
    Plugin& plugin = instance.plugin();
    AEffect* effect = instance.effect();
    if (features.osc) plugin.setParameter(features.oscOffset, NormalisedOscOffset(30));

    ValidateBuffers buffers(instance.inputs(), instance.outputs(), kMaxBlock);
    ValidateSignal signal(SignalKind::Noise, kRate, context.sectionSeed());
    ValidateEvents events;
    events.Reserve(kMaxEvents);
    std::mt19937& random = context.random();
    const int parameters = effect->numParams;
    const int programs = std::max(1, int(effect->numPrograms));

    // The interface thread changes parameters meanwhile, as an editor or a remote would.
    std::atomic<bool> done{false};
    std::thread interfaceThread([&, seed = uint32_t(random())] {
        std::mt19937 r(seed);
        while (!done.load(std::memory_order_relaxed)) {
            const int p = int(r() % uint32_t(parameters));
            if (p != features.oscOffset) plugin.setParameter(p, float(r() % 1001) / 1000.0f);
            std::this_thread::yield();
        }
    });

    Tally replacing, eventCalls;
    for (long block = 0; block < kBlocks; ++block) {
        std::string before = "steady";
        switch (random() % 16) {
            case 0:
                plugin.setProgram(int(random() % uint32_t(programs)));
                before = "after a program change";
                break;
            case 1: {
                const int p = int(random() % uint32_t(parameters));
                if (p != features.oscOffset) plugin.setParameter(p, float(random() % 1001) / 1000.0f);
                before = "after a parameter change on the audio thread";
                break;
            }
            default: break;
        }
        const int frames = 1 + int(random() % kMaxBlock);
        events.Clear();
        const int count = int(random() % (kMaxEvents + 1));
        for (int i = 0; i < count; ++i)
            events.AddMidi(int(random() % uint32_t(frames)), uint8_t(0x80 | (random() & 0x7F)),
                           uint8_t(random() & 0x7F), uint8_t(random() & 0x7F));
        VstEvents* list = events.List();
        signal.Fill(buffers.inputs(), buffers.inputCount(), frames);

        // Nothing of the host's own may run between Begin and End: the descriptions are
        // made after the counts are taken.
        probe->Begin();
        effect->dispatcher(effect, effProcessEvents, 0, 0, list, 0.0f);
        const AudioThreadCounts afterEvents = probe->End();
        eventCalls.Add(afterEvents, block, before + ", " + std::to_string(count) + " events");

        probe->Begin();
        effect->processReplacing(effect, buffers.inputs(), buffers.outputs(), frames);
        const AudioThreadCounts afterBlock = probe->End();
        replacing.Add(afterBlock, block, before + ", " + std::to_string(frames) + " frames");
    }
    done = true;
    interfaceThread.join();

    Judge(context, replacing, "processReplacing");
    Judge(context, eventCalls, "processEvents with no MIDI callback requested");
    context.Figure("processReplacing: " + replacing.Text());
    context.Figure("processEvents: " + eventCalls.Text());
}

}  // namespace host
