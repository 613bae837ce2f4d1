// Scripts that never return: each entry ends them within its budget, says so with "@@@ ",
// and the host goes on; on the host's MIDI thread nothing waits longer than its budget and
// nothing is printed there.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "host/PluginLoader.h"
#include "midi/MidiTestSupport.h"

namespace {

using miditest::Eval;
using miditest::EventList;
using miditest::TakeLog;
using miditest::WaitFor;

std::string Interrupted(const Wz::ScriptBudget& budget) {
    return std::string(": script interrupted: ") + budget.entry + " ran longer than " + budget.limit;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

/// A line "@@@ …/test.lua:LINE" and the interruption by that budget: the fixture's script.
bool ReportsTestLua(const std::string& text, const Wz::ScriptBudget& budget) {
    const std::string file = "/test.lua:";
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(file);
        if (line.rfind("@@@ ", 0) != 0 || at == std::string::npos) continue;
        size_t end = at + file.size();
        while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
        if (end > at + file.size() && line.substr(end) == Interrupted(budget)) return true;
    }
    return false;
}

using ScriptBudgets = miditest::ScriptingTest;

TEST_F(ScriptBudgets, AScriptThatNeverEndsAtLoadingIsStoppedAndTheOthersRun) {
    WriteUserScript("loop.lua", "early = true\nwhile true do end\n");
    WriteUserScript("after.lua", "after = true\n");
    testing::internal::CaptureStdout();
    Start();  // a hang here is the failure (the test's time-out)
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(out, "@@@ failed to run file: "), 1u) << out;
    EXPECT_NE(out.find("loop.lua:2" + Interrupted(Wz::kLoadingBudget) + "\n"), std::string::npos)
        << out;
    EXPECT_EQ(Eval(*m_helper, "return early"), "true");  // what ran before the loop stays
    EXPECT_EQ(Eval(*m_helper, "return after"), "true");
}

// As a host loads the built module: instantiation returns, MIDI and audio go on.
TEST_F(ScriptBudgets, TheModuleLoadsAndPlaysWithScriptsThatNeverEnd) {
    WriteUserScript("notes.lua", "requestAllNoteOn(function() while true do end end)\n");
    WriteUserScript("forever.lua", "while true do end\n");
    host::PluginModule module(testsupport::SoravelModulePath());
    ASSERT_TRUE(module.isLoaded()) << module.error();
    testing::internal::CaptureStdout();
    host::Plugin plugin(module.instantiate());  // a hang here is the failure
    ASSERT_NE(plugin.effect(), nullptr);
    plugin.start(44100.0f, 256);
    std::vector<float> left(256, 0.5f), right(256, 0.5f);
    float* io[2] = {left.data(), right.data()};
    bool finite = true;
    for (int block = 0; block < 3; ++block) {
        plugin.sendMidi({{0x90, 60, 100}});
        plugin.process(io, io, 256);
        for (float v : left) finite = finite && std::isfinite(v);
    }
    plugin.close();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(finite);
    EXPECT_NE(out.find("forever.lua:1" + Interrupted(Wz::kLoadingBudget) + "\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("notes.lua:1" + Interrupted(Wz::kProcessEventsBudget) + "\n"),
              std::string::npos)
        << out;
}

// Loops that a pcall, an xpcall with a handler that returns, or a coroutine cannot keep
// alive.
const char* const kEndlessBodies[] = {
    "while true do end",
    "while true do pcall(function() while true do end end) end",
    "while true do xpcall(function() while true do end end, debug.traceback) end",
    "local co = coroutine.create(function() while true do end end) "
    "while true do coroutine.resume(co) end",
    "coroutine.wrap(function() while true do pcall(function() while true do end end) end end)()",
    "local function f() return f() end f()",
};

TEST_F(ScriptBudgets, AMidiCallbackThatNeverEndsIsStoppedAndTheBlockGoesOnAtTheNextCall) {
    for (const char* body : kEndlessBodies) {
        SCOPED_TRACE(body);
        StartWith(std::string(R"lua(
requestAllNoteOn(function(c, n) if n == 60 then )lua") + body + R"lua( end rec('on', n) end)
requestAllNoteOn(function(c, n) rec('second', n) end)
requestAllCC(function(c, cc, v) rec('cc', v) end)
)lua");
        lua_State* L = m_helper->LuaInit();
        const int top = lua_gettop(L);
        testing::internal::CaptureStdout();
        // A hang here is the failure (the test's time-out).
        m_helper->HandleVstEvents(EventList().Midi(0x90, 60, 1).Midi(0xB0, 1, 1).Midi(0x90, 61, 1).Get());
        // The rest of that callback's event is skipped; the events after it come first at the
        // next call, and the script goes on.
        EXPECT_EQ(TakeLog(*m_helper), "");
        m_helper->HandleVstEvents(EventList().Midi(0xB0, 1, 2).Get());
        EXPECT_EQ(TakeLog(*m_helper), "cc,1 on,61 second,61 cc,2");
        {
            std::lock_guard<Wz::CriticalRegion> hold(m_helper->ScriptLock());
            EXPECT_EQ(lua_gettop(L), top);
        }
        Stop();  // prints what the timer had not printed yet
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(Count(out, "@@@ "), 1u) << out;
        EXPECT_TRUE(ReportsTestLua(out, Wz::kProcessEventsBudget)) << out;
    }
}

// The budget is the thread's processor time from the call's start: a callback that first
// waits (here for a file that another thread opens only 50 ms later) and then works on past the
// hook's first look is not cut short for the wait.
TEST_F(ScriptBudgets, TimeAMidiCallbackSpendsWaitingIsNotCountedAgainstItsBudget) {
    const std::string fifo = m_bundleDir.path() + "/slow";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    StartWith(R"lua(
requestAllNoteOn(function(c, n)
  local f = assert(io.open(")lua" + fifo + R"lua(", "r"))
  f:close()
  local x = 0
  for i = 1, 20000 do x = x + i end
  rec('on', n)
end)
)lua");
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int fd = open(fifo.c_str(), O_WRONLY);
        if (fd >= 0) close(fd);
    });
    testing::internal::CaptureStdout();
    m_helper->HandleVstEvents(EventList().Midi(0x90, 60, 1).Get());
    writer.join();
    EXPECT_EQ(TakeLog(*m_helper), "on,60");
    Stop();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(out, "@@@ "), 0u) << out;
}

// A write to the standard output can block (a full pipe): the host's MIDI thread leaves the
// report to another thread.
TEST_F(ScriptBudgets, TheMidiThreadReturnsWhileTheStandardOutputIsBlocked) {
    StartWith("requestAllNoteOn(function() while true do end end)");
    std::fflush(stdout);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const int saved = dup(STDOUT_FILENO);
    dup2(pipeEnds[1], STDOUT_FILENO);
    // Fill the pipe; the flag is shared with the duplicate on the standard output.
    fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
    const char fill[4096] = {};
    while (write(pipeEnds[1], fill, sizeof fill) > 0) {
    }
    fcntl(pipeEnds[1], F_SETFL, 0);

    std::atomic<bool> returned{false};
    std::thread midi([&] {
        m_helper->HandleVstEvents(EventList().Midi(0x90, 60, 1).Get());
        returned = true;
    });
    const bool returnedWhileBlocked = WaitFor([&] { return returned.load(); });
    // Now read what comes: the report arrives from another thread.
    std::string text;
    const bool reported = WaitFor([&] {
        pollfd ready{pipeEnds[0], POLLIN, 0};
        char buffer[4096];
        while (poll(&ready, 1, 0) == 1) {
            const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, size_t(n));
        }
        return text.find(Interrupted(Wz::kProcessEventsBudget)) != std::string::npos;
    });
    midi.join();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    EXPECT_TRUE(returnedWhileBlocked);
    EXPECT_TRUE(reported);
}

TEST_F(ScriptBudgets, WhileAnotherThreadRunsTheScriptsMidiWaitsInOrderAndOverflowIsCounted) {
    StartWith("requestAllCC(function(c, cc, v) rec(cc, v) end)");
    constexpr int kSent = int(Wz::MidiBacklog::kCapacity) + 76;
    EventList list;
    for (int i = 0; i < kSent; ++i) list.Midi(0xB0, uint8_t(i % 128), uint8_t(i / 128));

    // A script on another thread holds the lock until told to stop.
    std::atomic<bool> held{false}, release{false};
    std::thread script([&] {
        std::lock_guard<Wz::CriticalRegion> hold(m_helper->ScriptLock());
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(WaitFor([&] { return held.load(); }));
    testing::internal::CaptureStdout();
    m_helper->HandleVstEvents(list.Get());  // returns although the lock is still held
    release = true;
    script.join();

    m_helper->HandleVstEvents(EventList().Midi(0xB0, 1, 100).Get());
    std::string expected;
    for (int i = 0; i < int(Wz::MidiBacklog::kCapacity); ++i)
        expected += std::to_string(i % 128) + "," + std::to_string(i / 128) + " ";
    EXPECT_EQ(TakeLog(*m_helper), expected + "1,100");
    Stop();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "@@@ 76 MIDI events for the scripts were dropped: the scripts were busy\n");
}

// The one timer thread serves every instance: a timer that loops holds it for its budget
// only, each time it fires.
TEST_F(ScriptBudgets, ATimerThatNeverEndsIsStoppedEachTimeAndOtherInstancesTimersKeepFiring) {
    StartWith(R"lua(
function startLooping()
    requestPeriodicCallback(0.01, function()
        loops = (loops or 0) + 1
        setGUIBoolValue(math.min(loops, 7), true)
        while true do end
    end)
end
function startCounting() requestPeriodicCallback(0.01, function() ticks = (ticks or 0) + 1 end) end
)lua");
    miditest::TestEffect otherEffect;
    miditest::TestEngine other(&otherEffect);
    ASSERT_NE(other.LuaInit(), nullptr);
    testing::internal::CaptureStdout();
    Eval(*m_helper, "startLooping()");
    Eval(other, "startCounting()");
    // The flags need no script lock, which the looping instance holds most of the time.
    auto flag = [&](int index) { return m_effect->GetDataToGui()->guiBoolValues[index].load() != 0; };
    EXPECT_TRUE(WaitFor([&] { return flag(2) && Eval(other, "return (ticks or 0) >= 2") == "true"; }));
    Stop();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ReportsTestLua(out, Wz::kTimerBudget)) << out;
}

}  // namespace
