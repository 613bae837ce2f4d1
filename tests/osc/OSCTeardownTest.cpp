// An owner that destroys the OSC server while the MIDI scripts keep running: the scripts
// stop reaching the server and go on.
#include <gtest/gtest.h>

#include <fstream>
#include <new>

#include <lua.hpp>

#include "osc/OscTestSupport.h"

using namespace osctest;

namespace {

TEST(Teardown, ScriptsThatRegisterPathsGoOnAfterTheServerIsGone) {
    testsupport::IsolatedEnvironment env;
    std::ofstream(env.userScripts() + "/teardown.lua") << R"lua(
count = 0
requestPeriodicCallback(0.0005, function()
    ok = pcall(registerOSCPathForParameter, "/teardown", "Mix")
    count = count + 1
end)
)lua";
    TestEffect effect;
    // The server lives in storage of the test's own, so that it can go first and its memory
    // be freed while the engine still runs.
    void* storage = ::operator new(sizeof(Wz::OSCHelper));
    auto* osc = static_cast<Wz::OSCHelper*>(storage);
    Wz::LuaMIDIEngine<TestMIDIHelper> midi(&effect, osc);
    new (storage) Wz::OSCHelper(&effect, &midi);
    ASSERT_NE(midi.LuaInit(), nullptr);

    auto count = [&] {
        std::lock_guard<Wz::CriticalRegion> lock(midi.ScriptLock());
        lua_State* L = midi.LuaInit();
        lua_getglobal(L, "count");
        const int n = int(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return n;
    };
    ASSERT_TRUE(Eventually([&] { return count() >= 20; }));
    osc->~OSCHelper();
    ::operator delete(storage);
    const int atRemoval = count();
    EXPECT_TRUE(Eventually([&] { return count() >= atRemoval + 20; }));
    std::lock_guard<Wz::CriticalRegion> lock(midi.ScriptLock());
    lua_State* L = midi.LuaInit();
    lua_getglobal(L, "ok");
    EXPECT_TRUE(lua_toboolean(L, -1));  // registering without a server does nothing
    lua_pop(L, 1);
}

}  // namespace
