// Script timers on the timer thread, and destruction of the engine while scripts run.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "midi/MidiTestSupport.h"

namespace {

using miditest::Eval;
using miditest::WaitFor;

// Starts scripts that request timers, waits until a callback reports through a GUI flag, and then
// inspects Lua globals or destroys the engine. The flags are atomics in the effect, so the test
// thread can poll them while a callback is still running, even one that never returns. Callbacks
// run on the timer thread and share one Lua state with the test thread, so direct use of that
// state needs the script lock. Negative checks rely on a later timer or a pause, giving an
// unwanted call time to show itself.
class ScriptTimers : public miditest::ScriptingTest {
protected:
    bool Flag(int index) { return m_effect->GetDataToGui()->guiBoolValues[index].load() != 0; }
    bool WaitForFlag(int index) {
        return WaitFor([&] { return Flag(index); });
    }
};

// A later timer has fired: on the one timer thread every earlier one was due before it.
TEST_F(ScriptTimers, OneShotFiresOnce) {
    // Delays are in seconds. The flag comes 0.24 s after the first callback is due, time enough
    // for a wrong second call to raise count to 2.
    StartWith(R"lua(
count = 0
handle = requestTimedCallback(0.01, function() count = count + 1 end)
requestTimedCallback(0.25, function() setGUIBoolValue(0, true) end)
)lua");
    ASSERT_TRUE(WaitForFlag(0));
    EXPECT_EQ(Eval(*m_helper, "return count"), "1");
    // The handle is a userdata whose metatable is the one in the registry under the type name that
    // cancelTimer's error message uses.
    EXPECT_EQ(Eval(*m_helper, "return type(handle) .. ' ' .. tostring(getmetatable(handle) == "
                             "debug.getregistry()['Wz::LuaMIDIHelper::Timer'])"),
              "userdata true");
}

TEST_F(ScriptTimers, CancelledBeforeFiringNeverRunsAndCancellingAgainChangesNothing) {
    StartWith(R"lua(
local t = requestTimedCallback(0.02, function() fired = true end)
cancelTimer(t)
cancelTimer(t)
requestTimedCallback(0.25, function() setGUIBoolValue(0, true) end)
)lua");
    ASSERT_TRUE(WaitForFlag(0));
    // The global fired is assigned only inside the cancelled callback, so nil means it never ran.
    EXPECT_EQ(Eval(*m_helper, "return fired"), "nil");
}

TEST_F(ScriptTimers, CancellingAfterItFiredChangesNothing) {
    // The handle is kept in a global so that a later chunk can still cancel with it.
    StartWith("done = requestTimedCallback(0, function() setGUIBoolValue(1, true) end)");
    ASSERT_TRUE(WaitForFlag(1));
    EXPECT_EQ(Eval(*m_helper, "cancelTimer(done) cancelTimer(done) return 'ok'"), "ok");
}

TEST_F(ScriptTimers, PeriodicKeepsFiringAfterItsHandleIsDropped) {
    StartWith(R"lua(
count = 0
requestPeriodicCallback(0.002, function() count = count + 1 end)
collectgarbage()
)lua");
    // Collects once more after loading, when no script variable holds the handle. Were the timer
    // tied to the handle's lifetime, counting would stop here.
    Eval(*m_helper, "collectgarbage() return 0");
    EXPECT_TRUE(WaitFor([&] { return std::stoi(Eval(*m_helper, "return count")) >= 5; }));
}

TEST_F(ScriptTimers, PeriodicCancelledFromItsOwnCallbackStops) {
    // The handle must be a global: a local declared in the same statement would not be visible
    // inside the callback. The closing timer waits 0.1 s, fifty periods, in which a surviving
    // timer would push count past 3.
    StartWith(R"lua(
count = 0
periodic = requestPeriodicCallback(0.002, function()
    count = count + 1
    if count == 3 then
        cancelTimer(periodic)
        requestTimedCallback(0.1, function() setGUIBoolValue(2, true) end)
    end
end)
)lua");
    ASSERT_TRUE(WaitForFlag(2));
    EXPECT_EQ(Eval(*m_helper, "return count"), "3");
}

TEST_F(ScriptTimers, CancelFromTheMidiThreadWhileTheTimerWaitsForTheScriptLock) {
    StartWith(R"lua(
periodic = requestPeriodicCallback(0.001, function() ticks = (ticks or 0) + 1 end)
requestAllNoteOn(function() cancelTimer(periodic) end)
)lua");
    // Makes sure the timer has ticked at least once, so the cancel meets a timer that is really
    // running.
    ASSERT_TRUE(WaitFor([&] { return Eval(*m_helper, "return ticks") != "nil"; }));
    // Hold the script lock until the timer is surely waiting for it, then cancel under it.
    {
        std::lock_guard<Wz::CriticalRegion> hold(m_helper->ScriptLock());
        // Twenty periods of 1 ms pass while the lock is held, so a tick falls due and has to wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Runs the script's note handler on this thread, so cancelTimer is called while the timer
        // thread is still blocked.
        m_helper->HandleNoteOn(0, 60, 1, 0);
    }
    const std::string after = Eval(*m_helper, "return ticks");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Not even the call that was already waiting for the lock runs.
    EXPECT_EQ(Eval(*m_helper, "return ticks"), after);
}

TEST_F(ScriptTimers, FailingTimerCallbacksAreDroppedAndLeaveTheStackBalanced) {
    StartWith(R"lua(
count = 0
requestPeriodicCallback(0.001, function() count = count + 1 error("tick") end)
)lua");
    lua_State* L = m_helper->LuaInit();
    const int top = lua_gettop(L);
    // An error ends only that call and the timer goes on, so count can reach 20. One value left
    // behind per failure would raise the stack top by at least as many.
    EXPECT_TRUE(WaitFor([&] { return std::stoi(Eval(*m_helper, "return count")) >= 20; }));
    // The timer is still firing into the same state, so its stack may only be measured under the
    // lock.
    std::lock_guard<Wz::CriticalRegion> hold(m_helper->ScriptLock());
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(ScriptTimers, DestructionWhileTimersFire) {
    // Repeats so that destruction meets the timers at varying moments: inside a long callback,
    // while a callback requests another timer, and with one-shots pending between 0.3 and 6 ms.
    for (int round = 0; round < 25; ++round) {
        StartWith(R"lua(
requestPeriodicCallback(0.0005, function() setGUIBoolValue(0, true) local s = 0 for i = 1, 2000 do s = s + i end end)
requestPeriodicCallback(0.0007, function() requestTimedCallback(0, function() end) end)
for i = 1, 20 do requestTimedCallback(i * 0.0003, function() end) end
)lua");
        ASSERT_TRUE(WaitForFlag(0));
        Stop();
    }
}

// Each script loops for ever once its timer fires; destruction must end it.
const char* const kEndlessTimerScripts[] = {
    "while true do end",
    "while true do pcall(function() while true do end end) end",
    "while true do xpcall(function() while true do end end, debug.traceback) end",
    "local co = coroutine.create(function() while true do end end) "
    "while true do coroutine.resume(co) end",
    "local spin = coroutine.wrap(function() while true do end end) spin()",
    "local function f() return f() end f()",
};

TEST_F(ScriptTimers, DestructionEndsAScriptThatLoopsForeverInATimer) {
    // The bodies differ in how they could swallow an interruption. pcall and xpcall catch a single
    // error and loop on, so it has to be raised again, and the coroutines run on Lua threads of
    // their own, which it must reach too.
    for (const char* body : kEndlessTimerScripts) {
        SCOPED_TRACE(body);
        // The flag is set before the endless body starts, so Stop is called on a script that is
        // already running.
        StartWith(std::string("requestTimedCallback(0, function() setGUIBoolValue(0, true) ") + body +
                  " end)");
        ASSERT_TRUE(WaitForFlag(0));
        Stop();  // a hang here is the failure (the test's time-out)
    }
}

TEST_F(ScriptTimers, ShutdownEndsAScriptLoopingOnAnotherThread) {
    StartWith("requestAllNoteOn(function() setGUIBoolValue(0, true) while true do pcall(error) end end)");
    std::thread midi([&] { m_helper->HandleNoteOn(0, 60, 1, 0); });
    ASSERT_TRUE(WaitForFlag(0));
    // Ends the loop without destroying the engine, which the other thread is still using until
    // join returns.
    m_helper->BeginShutdown();
    midi.join();
    // A script started now ends at once too.
    EXPECT_EQ(Eval(*m_helper, "while true do end"), "error: script interrupted: the plug-in is closing");
    Stop();
}

TEST_F(ScriptTimers, NoTimerStartsOnceShutdownHasBegun) {
    StartWith("");
    m_helper->BeginShutdown();
    lua_State* L = m_helper->LuaInit();
    std::lock_guard<Wz::CriticalRegion> hold(m_helper->ScriptLock());
    // Called directly, without a line of Lua for the hook to stop.
    lua_getglobal(L, "requestTimedCallback");
    // A valid delay and a callable value, so the arguments give no reason to fail and only the
    // shutdown can.
    lua_pushnumber(L, 0);
    lua_getglobal(L, "print");
    ASSERT_NE(lua_pcall(L, 2, 1, 0), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "script interrupted: the plug-in is closing");
    // Removes the error message, leaving the stack as it was before the call.
    lua_pop(L, 1);
}

}  // namespace
