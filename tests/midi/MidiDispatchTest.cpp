// MIDI events from the host reaching the scripts' callbacks.

#include <random>
#include <thread>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "midi/MidiTestSupport.h"

namespace {

using miditest::EventList;
using miditest::Eval;
using miditest::TakeLog;

// Send delivers events and then takes the log, so each answer holds just the calls made since the
// log was last emptied. It needs a script started through StartWith, which defines rec and log.
class MidiDispatch : public miditest::ScriptingTest {
protected:
    std::string Send(EventList& list) {
        EXPECT_EQ(m_helper->HandleVstEvents(list.Get()), 1);
        return TakeLog(*m_helper);
    }
    std::string Send(uint8_t status, uint8_t data1, uint8_t data2) {
        EventList list;
        list.Midi(status, data1, data2);
        return Send(list);
    }
};

// Every kind of request, each recording its tag and arguments. The per-number requests
// come first on purpose: the all-events lists still run before them.
const char* const kEveryKind = R"lua(
requestNoteOn(60, function(...) rec("on60", ...) end)
requestNoteOff(60, function(...) rec("off60", ...) end)
requestPolyPressure(60, function(...) rec("pp60", ...) end)
requestCC(20, function(...) rec("cc20", ...) end)
requestProgramChange(5, function(...) rec("pc5", ...) end)
requestAllNoteOn(function(...) rec("on", ...) end)
requestAllNoteOff(function(...) rec("off", ...) end)
requestAllPolyPressure(function(...) rec("pp", ...) end)
requestAllCC(function(...) rec("cc", ...) end)
requestAllProgramChange(function(...) rec("pc", ...) end)
requestChannelPressure(function(...) rec("cp", ...) end)
requestPitchWheel(function(...) rec("pw", ...) end)
requestAllNRPN(function(...) rec("nrpn", ...) end)
)lua";

// The three bytes of one message and the log they must leave: entries in call order, separated by
// spaces, each one a tag and the callback's arguments joined by commas.
struct DispatchCase {
    uint8_t status, data1, data2;
    const char* log;
};

// Scripts count channels from 1, so 0x9F reports 16. The pitch wheel arrives as one 14-bit value,
// second byte times 128 plus the first: 0 and 64 give 8192, 0x7F twice gives 16383, and 0xFF twice
// gives the same after masking.
const DispatchCase kDispatchCases[] = {
    {0x90, 60, 100, "on,1,60,100 on60,1,60,100"},
    {0x90, 61, 100, "on,1,61,100"},
    {0x9F, 60, 0, "off,16,60,0 off60,16,60,0"},  // velocity 0: a note-off, never a note-on
    {0x80, 60, 64, "off,1,60,64 off60,1,60,64"},
    {0xA2, 60, 9, "pp,3,60,9 pp60,3,60,9"},
    {0xB0, 20, 1, "cc,1,20,1 cc20,1,20,1"},
    {0xB0, 21, 1, "cc,1,21,1"},
    {0xC0, 5, 77, "pc,1,5 pc5,1,5"},
    {0xD4, 33, 99, "cp,5,33"},
    {0xE0, 0, 64, "pw,1,8192"},
    {0xE1, 0x7F, 0x7F, "pw,2,16383"},
    {0xE1, 0xFF, 0xFF, "pw,2,16383"},
    {0xB0, 99, 3, "cc,1,99,3"},  // NRPN selection alone: controller calls only
    {0xB0, 98, 4, "cc,1,98,4"},
    {0xF0, 1, 2, ""},
    {0xF2, 1, 2, ""},
    {0xF8, 0, 0, ""},
    {0xFF, 0, 0, ""},
    {0x3C, 60, 100, ""},
};

// One engine serves all rows in order, so the NRPN registers carry over from row to row. A data
// entry row (controller 6 or 38) added after the rows for 99 and 98 would report NRPN 3 * 128 + 4
// = 388.
TEST_F(MidiDispatch, EachKindReachesItsCallbacksAllEventsFirst) {
    StartWith(kEveryKind);
    for (const DispatchCase& c : kDispatchCases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.status) << " " << int(c.data1));
        EXPECT_EQ(Send(c.status, c.data1, c.data2), c.log);
    }
}

TEST_F(MidiDispatch, SystemExclusiveAndNullEventsProduceNoCall) {
    StartWith(kEveryKind);
    EventList list;
    list.SysEx().Null().SysEx();
    EXPECT_EQ(Send(list), "");
}

TEST_F(MidiDispatch, NrpnAssembly) {
    StartWith(R"lua(
requestAllNRPN(function(...) rec("nrpn", ...) end)
requestNRPN(130, function(...) rec("nrpn130", ...) end)
requestAllCC(function(...) rec("cc", ...) end)
)lua");
    // Data entry alone after start-up: NRPN 0, the LSB register still 0.
    EXPECT_EQ(Send(0xB0, 6, 5), "nrpn,1,0,640 cc,1,6,5");
    // Controller 38 replaces the low seven bits and keeps the 5 sent before as the high ones: 5 *
    // 128 + 3 = 643.
    EXPECT_EQ(Send(0xB0, 38, 3), "nrpn,1,0,643 cc,1,38,3");
    EXPECT_EQ(Send(0xB0, 99, 1), "cc,1,99,1");
    // Together with the 1 from controller 99 this selects NRPN 1 * 128 + 2 = 130, the number that
    // requestNRPN waits for below.
    EXPECT_EQ(Send(0xB0, 98, 2), "cc,1,98,2");
    // The registers are shared by all channels and kept between messages.
    EXPECT_EQ(Send(0xB3, 6, 0), "nrpn,4,130,3 nrpn130,4,130,3 cc,4,6,0");
    // Controllers 100 and 101 (RPN) are ordinary controllers.
    EXPECT_EQ(Send(0xB0, 101, 0), "cc,1,101,0");
    // Controller 101 has left the selection at 130. The high part is the 0 that came on channel 4,
    // so the value is 0 * 128 + 9 = 9.
    EXPECT_EQ(Send(0xB0, 38, 9), "nrpn,1,130,9 nrpn130,1,130,9 cc,1,38,9");
}

// Before any request the handlers skip the script lock, yet the registers still follow
// every controller: a request made later sees the NRPN selected before it.
TEST_F(MidiDispatch, RegistersFollowControllersBeforeAnyRequest) {
    // The empty text still brings in the recorder, so rec exists for the request made later
    // through Eval.
    StartWith("");
    EXPECT_EQ(Send(0xB0, 99, 1), "");
    EXPECT_EQ(Send(0xB0, 98, 2), "");
    EXPECT_EQ(Send(0xB0, 6, 4), "");
    Eval(*m_helper, R"lua(requestAllNRPN(function(...) rec("nrpn", ...) end))lua");
    // Number and value both rest on messages that reached no callback: 1 * 128 + 2 = 130 and 4 *
    // 128 + 3 = 515.
    EXPECT_EQ(Send(0xB0, 38, 3), "nrpn,1,130,515");
}

TEST_F(MidiDispatch, EventsOfOneListRunInOrder) {
    StartWith(kEveryKind);
    EventList list;
    list.Midi(0x90, 60, 1, 0).Midi(0xB0, 21, 2, 10).Midi(0x80, 61, 3, 20);
    // Note 61 has no callback of its own and so leaves a single entry, while note 60 leaves two.
    // The offsets 0, 10 and 20 do not show in the log.
    EXPECT_EQ(Send(list), "on,1,60,1 on60,1,60,1 cc,1,21,2 off,1,61,3");
}

TEST_F(MidiDispatch, CallbackRequestedDuringDispatchRunsInTheSameDispatch) {
    StartWith(R"lua(
requestAllCC(function(...)
    rec("first")
    if not added then
        added = true
        requestAllCC(function() rec("appended") end)
        requestCC(7, function() rec("numbered") end)
    end
end)
)lua");
    // The first callback adds to the all-events list while that list is being run, and to the list
    // of controller 7 before its turn comes. Both additions must be seen, which a length or an
    // iterator taken beforehand would miss.
    EXPECT_EQ(Send(0xB0, 7, 0), "first appended numbered");
    // The flag added is set by now, so nothing is registered twice, and the numbered callback
    // stays silent because it belongs to controller 7.
    EXPECT_EQ(Send(0xB0, 8, 0), "first appended");
}

// The failures differ on purpose: an error with a string, one with a table that has no message
// text, and one raised by Lua itself. The two callbacks that record stand behind failing ones, so
// "60 after" shows that both lists were run to their end.
TEST_F(MidiDispatch, FailingCallbacksStopNothingAndLeaveTheStackBalanced) {
    StartWith(R"lua(
requestAllNoteOn(function() error("boom") end)
requestAllNoteOn(function() error({}) end)
requestAllNoteOn(function() local t = nil; return t.field end)
requestAllNoteOn(function() getParameter(99) end)
requestAllNoteOn(function(c, n) rec(n) end)
requestNoteOn(60, function() error("numbered") end)
requestNoteOn(60, function() rec("after") end)
)lua");
    lua_State* L = m_helper->LuaInit();
    const int top = lua_gettop(L);
    EventList list;
    // Repetition makes a small leak visible: one value left behind per event would raise the stack
    // by 200.
    for (int i = 0; i < 200; ++i) list.Midi(0x90, 60, 1);
    m_helper->HandleVstEvents(list.Get());
    EXPECT_EQ(lua_gettop(L), top);
    const std::string log = TakeLog(*m_helper);
    std::string expected;
    for (int i = 0; i < 200; ++i) expected += std::string(i ? " " : "") + "60 after";
    EXPECT_EQ(log, expected);
}

TEST_F(MidiDispatch, NothingRunsOnceShutdownHasBegun) {
    StartWith(kEveryKind);
    // Shows that the callbacks work before the shutdown, and empties the log so that its length
    // must be 0 at the end.
    EXPECT_EQ(Send(0x90, 61, 1), "on,1,61,1");
    m_helper->BeginShutdown();
    EXPECT_TRUE(m_helper->ShuttingDown());
    EXPECT_EQ(m_helper->HandleVstEvents(EventList().Midi(0x90, 61, 1).Get()), 1);
    // Calls the note handler directly as well, since it can be reached without an event list and
    // has to refuse on its own.
    m_helper->HandleNoteOn(0, 61, 1, 0);
    lua_State* L = m_helper->LuaInit();
    // Read without running a line of script (the hook would end it).
    std::lock_guard<Wz::CriticalRegion> hold(m_helper->ScriptLock());
    lua_getglobal(L, "log");
    EXPECT_EQ(lua_objlen(L, -1), 0u);
    lua_pop(L, 1);
}

TEST_F(MidiDispatch, WithoutAStateEventsAreIgnored) {
    miditest::TestEffect effect;
    miditest::TestEngine helper(&effect);  // LuaInit never called
    EXPECT_EQ(helper.HandleVstEvents(EventList().Midi(0x90, 60, 1).Midi(0xB0, 6, 1).Get()), 1);
}

// A fuzz-style sweep: random types, bytes, offsets and null entries, with callbacks that
// request more callbacks, fail, and touch parameters.
TEST_F(MidiDispatch, RandomEventStreamsNeverCrash) {
    // The added callbacks fail on every seventh call. They stop requesting new ones once count
    // reaches 2000, which keeps the callback lists from growing for the whole run.
    StartWith(std::string(kEveryKind) + R"lua(
local count = 0
local function busy(c, a, b)
    count = count + 1
    if count % 7 == 0 then error("sometimes") end
    if count % 11 == 0 then setParameter(a % 19, b or 0) end
    if count % 13 == 0 and count < 2000 then requestCC(a, function() rec("late") end) end
end
requestAllNoteOn(busy) requestAllNoteOff(busy) requestAllCC(busy) requestAllNRPN(busy)
requestAllProgramChange(busy) requestAllPolyPressure(busy) requestPitchWheel(busy)
requestChannelPressure(busy)
)lua");
    lua_State* L = m_helper->LuaInit();
    const int top = lua_gettop(L);
    // The fixed seed makes a failing run repeatable. The language leaves the order of evaluating
    // the arguments of Midi open, though, so another build may draw other events from the same
    // seed.
    std::mt19937 random(20240611);
    for (int round = 0; round < 400; ++round) {
        EventList list;
        // Between 0 and 39 entries, so empty lists occur too.
        const int n = int(random() % 40);
        for (int i = 0; i < n; ++i) {
            switch (random() % 10) {
                case 0: list.Null(); break;
                case 1: list.SysEx(); break;
                default:
                    // All 256 values are possible for each byte, including data bytes in the place
                    // of the status, and the offset may be negative.
                    list.Midi(uint8_t(random()), uint8_t(random()), uint8_t(random()),
                              int32_t(random()));
            }
        }
        m_helper->HandleVstEvents(list.Get());
        if (round % 50 == 0) TakeLog(*m_helper);
    }
    EXPECT_EQ(lua_gettop(L), top);
    // After all the failures the state must still compile and run code.
    EXPECT_EQ(Eval(*m_helper, "return 1 + 1"), "2");
}

// Adding to total is a read followed by a write, so two threads inside the state at once could
// lose a note. The controller callback also keeps adding note-off callbacks, so the lists change
// while the other thread is sending notes.
TEST_F(MidiDispatch, NotesFromAnotherThreadAreSerialisedWithTheMidiThread) {
    StartWith(R"lua(
total = 0
requestAllNoteOn(function(c, n) total = total + n end)
requestAllCC(function() requestAllNoteOff(function() end) end)
)lua");
    std::thread remote([&] {
        for (int i = 0; i < 500; ++i) m_helper->HandleNoteOn(0, 1, 1, 0);
    });
    EventList list;
    for (int i = 0; i < 20; ++i) list.Midi(0x90, 2, 1).Midi(0xB0, 1, 1);
    for (int i = 0; i < 25; ++i) m_helper->HandleVstEvents(list.Get());
    // Joined before total is read, otherwise notes of the other thread could still be missing.
    remote.join();
    // The thread adds 500 times 1, and the lists add 25 * 20 * 2 = 1000.
    EXPECT_EQ(Eval(*m_helper, "return total"), "1500");
}

TEST_F(MidiDispatch, RemoteCallsReachOnlyScriptAndSystemFunctions) {
    StartWith(R"lua(
function fromScript() end
alias = setParameter
getParameter = dofile
notAFunction = 5
wrapped = coroutine.wrap(function() end)
)lua");
    struct Case {
        const char* name;
        bool callable;
    };
    const Case cases[] = {
        {"fromScript", true},    {"setParameter", true}, {"requestAllCC", true},
        {"print", true},         {"getParameter", false}, {"alias", false},
        {"dofile", false},       {"loadfile", false},    {"loadstring", false},
        {"load", false},         {"require", false},     {"setfenv", false},
        {"pcall", false},        {"wrapped", false},     {"notAFunction", false},
        {"undefinedName", false},
    };
    lua_State* L = m_helper->LuaInit();
    // The loop works on the Lua stack directly, so it takes the lock that Eval would otherwise
    // take.
    std::lock_guard<Wz::CriticalRegion> hold(m_helper->ScriptLock());
    for (const Case& c : cases) {
        lua_getglobal(L, c.name);
        // Both the value and the name count. The name alias holds the very function that is
        // accepted as setParameter and is refused, while getParameter is an accepted name that now
        // holds dofile and is refused as well.
        EXPECT_EQ(Wz::LuaMIDIHelper::IsRemoteCallable(L, -1, c.name), c.callable) << c.name;
        lua_pop(L, 1);
    }
}

}  // namespace
