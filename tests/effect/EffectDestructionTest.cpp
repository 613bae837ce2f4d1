// The built module closed by its host while its scripts' timers fire: the timers touch the
// effect's flags, parameters and OSC server until the very end, and nothing they reach is
// gone before them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <thread>

#include "host/PluginLoader.h"
#include "support/TestSupport.h"

namespace {

// Timers every half millisecond that set a flag and "Mix", register an OSC path and start
// one-shot timers of their own.
const char kBusyTimers[] = R"lua(
requestPeriodicCallback(0.0005, function()
    setGUIBoolValue(0, true)
    setParameter("Mix", 42)
    registerOSCPathForParameter("/destruction", "Mix")
    local s = 0 for i = 1, 2000 do s = s + i end
end)
requestPeriodicCallback(0.0007, function() requestTimedCallback(0, function() setParameter("Dry Mix", 7) end) end)
for i = 1, 20 do requestTimedCallback(i * 0.0003, function() end) end
requestAllNoteOn(function() setParameter("Spread", 0.5) end)
)lua";

TEST(EffectDestruction, ClosedWhileTimersFire) {
    testsupport::IsolatedEnvironment env;
    std::ofstream(env.userScripts() + "/busy.lua") << kBusyTimers;
    host::PluginModule module(testsupport::SoravelModulePath());
    ASSERT_TRUE(module.isLoaded()) << module.error();
    for (int round = 0; round < 25; ++round) {
        host::Plugin plugin(module.instantiate());
        ASSERT_NE(plugin.effect(), nullptr);
        plugin.start(44100.0f, 64);
        // The host's MIDI and audio, as a host keeps them going until it closes.
        float left[64] = {}, right[64] = {};
        float* io[2] = {left, right};
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::fabs(plugin.getParameter(0) - 0.42f) > 1e-6f &&
               std::chrono::steady_clock::now() < limit) {
            plugin.sendMidi({{0x90, 60, 100}});
            plugin.process(io, io, 64);
        }
        ASSERT_NEAR(plugin.getParameter(0), 0.42f, 1e-6f) << "the timers never ran";
        plugin.close();  // a crash or "pure virtual method called" here is the failure
    }
}

}  // namespace
