// The effect instance with its MIDI engine and OSC server wired in: the port follows
// parameter 18 and the program, host changes reach subscribers, scripts set GUI flags,
// the tracker knows the instance, and destruction ends scripts that never return.
#include <gtest/gtest.h>

#include <dlfcn.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "adaptor/OrnuInstanceTracker.h"
#include "adaptor/ParameterMapping.h"
#include "adaptor/Preferences.h"
#include "effect/OrnuSoravel.h"
#include "effect/SoravelParameters.h"
#include "host/PluginLoader.h"
#include "osc/OscTestSupport.h"

namespace {

using namespace osctest;
using soravel::kMix;
using soravel::kOscPortOffset;

/// A real effect, constructed as the entry point does, in a private environment whose
/// "OSC Base Port" is a free port, with a script of the test's own in the scripts folder.
class WiredEffect {
public:
    explicit WiredEffect(const std::string& script = "") {
        base = FreePort();
        SetPrefInt(kPrefOSCBasePort, base);
        if (!script.empty()) std::ofstream(env.userScripts() + "/wiring.lua") << script;
        effect = std::make_unique<OrnuSoravel>(host::StandardHostCallback);
    }
    /// The normalised value the host sends for an offset.
    static float Offset(int offset) { return ParameterValueToLinear(float(offset), kOscPortOffset); }

    testsupport::IsolatedEnvironment env;
    int base = 0;
    std::unique_ptr<OrnuSoravel> effect;
};

/// Waits until the effect's ports are exactly `open` besides those in `others`.
bool PortsAre(const std::set<int>& others, std::set<int> open) {
    open.insert(others.begin(), others.end());
    return Eventually([&] { return BoundUdpPorts() == open; });
}

TEST(EffectWiring, PortFollowsParameter18AndTheProgram) {
    WiredEffect w;
    Peer peer;
    const std::set<int> others = BoundUdpPorts();  // the peer's own
    const int port = w.base + 3;
    EXPECT_TRUE(PortIsFree(port)) << "no port is open before the host sets one";
    EXPECT_TRUE(PortsAre(others, {}));

    w.effect->setParameter(kOscPortOffset, WiredEffect::Offset(3));
    EXPECT_TRUE(peer.answers(port));
    EXPECT_TRUE(PortsAre(others, {port}));

    w.effect->setParameter(kOscPortOffset, WiredEffect::Offset(0));
    EXPECT_TRUE(PortsAre(others, {}));

    // Program 1 keeps offset 5; selecting it opens that port, "Defaults" closes it again.
    w.effect->setProgram(1);
    w.effect->setParameter(kOscPortOffset, WiredEffect::Offset(5));
    w.effect->setProgram(0);
    EXPECT_TRUE(PortsAre(others, {}));
    w.effect->setProgram(1);
    EXPECT_TRUE(peer.answers(w.base + 5));
    EXPECT_TRUE(PortsAre(others, {w.base + 5}));
    w.effect->setProgram(0);
    EXPECT_TRUE(PortsAre(others, {}));
}

TEST(EffectWiring, OffsetsNoPortCanComeFromSwitchTheServerOff) {
    WiredEffect w;
    Peer peer;
    const std::set<int> others = BoundUdpPorts();
    // The last one would wrap to port 0 and on into the UDP range if it were not refused.
    for (float native : {std::nanf(""), -1e9f, 70000.0f, 65536.0f - float(w.base)}) {
        w.effect->setParameter(kOscPortOffset, WiredEffect::Offset(2));
        ASSERT_TRUE(peer.answers(w.base + 2));
        w.effect->GetCurrentProgram()->SetParameter(kOscPortOffset, native);
        w.effect->setProgram(0);  // applies the port rule to the stored value
        EXPECT_TRUE(PortsAre(others, {})) << native << ": closed, and nothing opened elsewhere";
    }
}

TEST(EffectWiring, HostChangesReachSubscribersScriptChangesDoNot) {
    WiredEffect w("function scriptSetsMix(v) setParameter('Mix', v) end");
    Peer subscriber;
    w.effect->setParameter(kOscPortOffset, WiredEffect::Offset(1));
    const int port = w.base + 1;
    ASSERT_TRUE(subscriber.answers(port));
    subscriber.send(port, Out("/registerUpdate") << int32_t(kMix) << subscriber.url().c_str()
                                                 << "/changed" << osc::EndMessage);
    subscriber.sync(port);

    w.effect->setParameter(kMix, 0.25f);
    Packet p = subscriber.receive();
    EXPECT_EQ(p.address, "/changed");
    ASSERT_EQ(p.args.size(), 2u);
    EXPECT_EQ(p.args[0].i, kMix);
    EXPECT_FLOAT_EQ(p.args[1].f, 25.0f);

    // A script's write bypasses the effect's setParameter: nothing is sent.
    subscriber.send(port, Out("/exec") << "scriptSetsMix" << 60.0f << osc::EndMessage);
    EXPECT_FLOAT_EQ(subscriber.sync(port, kMix), 60.0f);
    EXPECT_FALSE(subscriber.receiveRaw(nullptr, std::chrono::milliseconds(200)));
}

TEST(EffectWiring, ScriptsSetTheEffectsGuiFlagsAndReachItThroughTheTracker) {
    WiredEffect w("setGUIBoolValue(3, 7)\nsetGUIBoolValue(4, false)\n"
                  "flagThree = getGUIBoolValue(3)");
    DataToGui* data = w.effect->GetDataToGui();
    EXPECT_EQ(data->guiBoolValues[3].load(), 1);
    EXPECT_EQ(data->guiBoolValues[4].load(), 0);
    // Registered last in construction: reachable by its OSC index (0 here).
    OrnuInstanceTracker::SetParameterOnAllByOSCIndex(0, kMix, 12.0f);
    EXPECT_FLOAT_EQ(w.effect->GetCurrentProgram()->GetParameter(kMix), 12.0f);
    w.effect.reset();
    EXPECT_FLOAT_EQ(OrnuInstanceTracker::GetParameterFromAllByOSCIndex(0, kMix), 0.0f);
}

TEST(EffectWiring, ScriptsSeeProgramZeroAtTheTableDefaultsWhileTheyLoad) {
    WiredEffect w("sizeAtLoad = getParameter('Feedback')\n"
                  "function reportFeedback(u, p) sendOSC(u, p, {sizeAtLoad}) end");
    Peer peer;
    w.effect->setParameter(kOscPortOffset, WiredEffect::Offset(4));
    ASSERT_TRUE(peer.answers(w.base + 4));
    peer.send(w.base + 4, Out("/exec") << "reportFeedback" << peer.url().c_str() << "/fb"
                                       << osc::EndMessage);
    Packet p = peer.receive();
    ASSERT_EQ(p.args.size(), 1u);
    EXPECT_FLOAT_EQ(p.args[0].f, 0.0f);  // "Defaults" has no feedback; "With Feedback" comes later
}

TEST(EffectWiring, DestructionEndsARemoteCallThatNeverReturns) {
    WiredEffect w("function spin() while true do pcall(function() while true do end end) end end");
    Peer peer;
    w.effect->setParameter(kOscPortOffset, WiredEffect::Offset(6));
    ASSERT_TRUE(peer.answers(w.base + 6));
    peer.send(w.base + 6, Out("/exec") << "spin" << osc::EndMessage);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    StdoutCapture out;
    w.effect.reset();
    EXPECT_EQ(out.text().find("DestroyTask timeout"), std::string::npos) << out.text();
    EXPECT_TRUE(PortIsFree(w.base + 6));
}

#ifdef __SANITIZE_ADDRESS__
using KeptForGood = __lsan::ScopedDisabler;
#else
struct KeptForGood {};
#endif

// A remote call blocked in a C call cannot be interrupted: destroying the effect gives up
// on its OSC task after 10 s and leaves it running. That task still runs code of the
// module, so the module keeps itself mapped when the host unloads it. Takes 12 seconds.
TEST(EffectWiring, TheModuleStaysLoadedForATaskThatDidNotStop) {
    testsupport::IsolatedEnvironment env;
    const int base = FreePort();
    SetPrefInt(kPrefOSCBasePort, base);
    const std::string marker = env.dir().path() + "/blocked";
    std::ofstream(env.userScripts() + "/block.lua")
        << "function blockFor(seconds)\n"
        << "  io.open([==[" << marker << "]==], 'w'):close()\n"
        << "  os.execute('sleep ' .. seconds)\n"
        << "end\n";
    const std::string path = testsupport::SoravelModulePath();
    {
        host::PluginModule module(path);
        ASSERT_TRUE(module.isLoaded()) << module.error();
        AEffect* effect;
        {
            // The server the effect leaves to its task is kept for good, by design.
            [[maybe_unused]] KeptForGood kept;
            effect = module.instantiate(host::StandardHostCallback);
        }
        host::Plugin plugin(effect);
        ASSERT_NE(plugin.effect(), nullptr);
        plugin.setParameter(kOscPortOffset, WiredEffect::Offset(1));
        Peer peer;
        ASSERT_TRUE(peer.answers(base + 1));
        peer.send(base + 1, Out("/exec") << "blockFor" << 12 << osc::EndMessage);
        ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(marker); }));
        StdoutCapture out;
        plugin.close();
        EXPECT_NE(out.text().find("OSC: DestroyTask timeout on shutdown"), std::string::npos)
            << out.text();
    }  // the host unloads the module
    void* mapped = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(mapped, nullptr) << "unmapped under a task that still runs its code";
    if (mapped) dlclose(mapped);
}

}  // namespace
