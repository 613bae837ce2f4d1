// Hosts load a module, make instances, destroy them and unload it, many times in one
// process (plug-in scans, sessions opened and closed). After each unload nothing of the
// module may remain: no mapping, no thread, no descriptor.
#include <memory>
#include <thread>
#include <vector>

#include "host/validate/ValidateContext.h"
#include "host/validate/ValidateEnvironment.h"
#include "host/validate/ValidateInstance.h"
#include "host/ProcFs.h"
#include "host/validate/ValidateSections.h"
#include "host/validate/ValidateStream.h"
#include "host/validate/ValidateWait.h"

namespace host {

namespace {

// Each instance's Lua state holds a periodic timer and MIDI callbacks when it is destroyed,
// so that unloading must stop the timer machinery too.
constexpr const char* kLifecycleScript =
    "-- Written by the validation: live timers and callbacks at destruction.\n"
    "requestPeriodicCallback(0.005, function() end)\n"
    "requestTimedCallback(30, function() end)\n"
    "requestAllNoteOn(function(channel, note, velocity) end)\n";

constexpr int kBlock = 256;
constexpr double kLingerSeconds = 2.0;

std::string CycleText(int cycle) { return "cycle " + std::to_string(cycle + 1); }

}  // namespace

void ValidateLifecycle(ValidateContext& context) {
    // Some runtimes start a helper thread of their own on the process's first thread
    // creation (ThreadSanitizer does): let that happen before the count.
    std::thread([] {}).join();
    const auto threadsBefore = procfs::Threads();
    const auto descriptorsBefore = procfs::Descriptors();
    const ValidateFeatures features = context.features();
    context.ReleaseModule();
    if (context.failed()) return;
    if (features.scripting)
        context.environment().InstallScript("validation_lifecycle.lua", kLifecycleScript);

    const std::string& path = context.pluginPath();
    const int cycles = context.options().loadCycles;
    int instancesMade = 0, portsOpened = 0, blocks = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        {
            PluginModule module(path);
            if (!context.Check(module.isLoaded(), CycleText(cycle) + ": " + module.error())) return;
            // One to three instances, alive together, in varying states when destroyed.
            std::vector<std::unique_ptr<ValidateInstance>> instances;
            for (int i = 0; i < 1 + cycle % 3; ++i) {
                instances.push_back(std::make_unique<ValidateInstance>(context, module, 44100.0f, kBlock));
                if (!instances.back()->ok()) return;
                ++instancesMade;
                if (features.osc && cycle % 2 == 1) {
                    instances.back()->plugin().setParameter(features.oscOffset,
                                                            NormalisedOscOffset(10 + i));
                    ++portsOpened;
                }
            }
            if (cycle % 4 != 3)
                for (auto& instance : instances) {
                    ValidateStream stream(context, *instance, SignalKind::Noise,
                                          context.sectionSeed() + uint32_t(cycle), kBlock);
                    if (!stream.Run(8 * kBlock, kBlock, CycleText(cycle))) return;
                    blocks += 8;
                }
            if (cycle % 5 == 2)
                for (auto& instance : instances) instance->plugin().suspend();
        }
        if (!context.Check(!procfs::IsMapped(path),
                           CycleText(cycle) + ": the module is still mapped after dlclose"))
            return;
        const auto threads = procfs::Threads();
        const std::string leftThreads = procfs::Added(threadsBefore, threads);
        if (!leftThreads.empty()) {
            const bool lingering = WaitFor([&] { return procfs::Added(threadsBefore, procfs::Threads()).empty(); },
                                           kLingerSeconds);
            context.Fail(CycleText(cycle) + ": threads alive right after unload: " + leftThreads +
                         (lingering ? " (they ended within " : " (still there after ") +
                         std::to_string(int(kLingerSeconds)) + " s)");
            return;
        }
        const std::string leftDescriptors = procfs::Added(descriptorsBefore, procfs::Descriptors());
        if (!context.Check(leftDescriptors.empty(),
                           CycleText(cycle) + ": descriptors left open after unload: " + leftDescriptors))
            return;
    }
    context.Figure(std::to_string(cycles) + " load/unload cycles, " + std::to_string(instancesMade) +
                   " instances, " + std::to_string(portsOpened) + " OSC ports opened, " +
                   std::to_string(blocks) + " blocks of " + std::to_string(kBlock) + " frames");
}

}  // namespace host
