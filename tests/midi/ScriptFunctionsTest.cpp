// The functions and values the MIDI scripts see.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "adaptor/AudioUnitTypes.h"
#include "adaptor/OrnuInstanceTracker.h"
#include "effect/SoravelParameters.h"
#include "host/PluginLoader.h"
#include "midi/MidiTestSupport.h"

namespace {

using miditest::Eval;

// Runs short Lua statements against an engine that was started with an empty script and compares
// the text they return with exact expectations. SetUp starts that engine before every test body,
// and Eval then runs a chunk in it and hands back its result as text. ErrorOf builds on Eval to
// turn a raised error into comparable text, while effects outside Lua are read from C++: stored
// parameters, GUI flags, the host callback log and captured stdout. Tests of the functions for
// other instances must first add effects to OrnuInstanceTracker and remove them before those
// effects are destroyed.
class ScriptFunctions : public miditest::ScriptingTest {
protected:
    void SetUp() override { StartWith(""); }
    /// The error a statement raises, without the position Lua puts in front.
    std::string ErrorOf(const std::string& statement) {
        // The pattern cuts everything up to the first colon plus the line number, and a message
        // without such a prefix passes through unchanged. gsub returns the text and a replacement
        // count; the outer parentheses keep only the text.
        const std::string result = Eval(*m_helper, "local ok, e = pcall(function() " + statement +
                                                      " end) if ok then return 'no error' end "
                                                      "return (tostring(e):gsub('^[^:]*:%d+: ', ''))");
        return result;
    }
    // Reads the value as the program stores it, not normalised, so a script's 250 comes back as
    // 250.
    float Value(int index) { return m_effect->GetCurrentProgram()->GetParameter(index); }
};

// One row: a Lua statement that must fail and the exact message expected, with the position
// already removed.
struct ErrorCase {
    const char* statement;
    const char* error;
};

// Text that reads as a number counts as an index, so '19' fails as out of range, while names must
// match in case. getParameterID takes names only, so 3 is looked up as the name '3'. 4294967296 is
// 2^32 and would become the valid index 0 if cut to 32 bits before the range test. newproxy(true)
// makes a userdata with a metatable of its own: being a userdata is not enough to pass as a timer.
const ErrorCase kErrorCases[] = {
    {"getParameter(19)", "parameter out of range: 19"},
    {"setParameter(-1, 0)", "parameter out of range: -1"},
    {"getParameter('19')", "parameter out of range: 19"},
    {"getParameter(4294967296)", "parameter out of range: 4294967296"},
    {"getParameterName(-7)", "parameter out of range: -7"},
    {"setOthersParameter(0, 19, 1)", "parameter out of range: 19"},
    {"getParameter('Nope')", "parameter not found: 'Nope'"},
    {"getParameter('delay time')", "parameter not found: 'delay time'"},
    {"getParameterID(3)", "parameter not found: '3'"},
    {"getParameterID('Delay')", "parameter not found: 'Delay'"},
    {"getParameter({})", "bad argument #1 to 'getParameter' (string expected, got table)"},
    {"getParameter()", "bad argument #1 to 'getParameter' (string expected, got no value)"},
    {"setParameter(0)", "bad argument #2 to 'setParameter' (number expected, got no value)"},
    {"setParameter('Mix', 'loud')", "bad argument #2 to 'setParameter' (number expected, got string)"},
    {"setGUIBoolValue(8, true)", "indicator id out of range: 8"},
    {"getGUIBoolValue(-1)", "indicator id out of range: -1"},
    {"setOthersGUIBoolValue(0, 8, true)", "indicator id out of range: 8"},
    {"getOthersGUIBoolValue(0, 9)", "indicator id out of range: 9"},
    {"getGUIBoolValue('x')", "bad argument #1 to 'getGUIBoolValue' (number expected, got string)"},
    {"requestNoteOn(60, 5)", "second argument to requestNoteOn() is not a function"},
    {"requestAllCC()", "first argument to requestAllCC() is not a function"},
    {"requestNoteOn('x', print)", "bad argument #1 to 'requestNoteOn' (number expected, got string)"},
    {"requestTimedCallback(1, 2)", "second argument to requestTimerCallback() is not a function"},
    {"requestPeriodicCallback(1)", "second argument to requestTimerCallback() is not a function"},
    {"requestTimedCallback('soon', print)",
     "bad argument #1 to 'requestTimedCallback' (number expected, got string)"},
    {"cancelTimer({})", "bad argument #1 to 'cancelTimer' (Wz::LuaMIDIHelper::Timer expected, got table)"},
    {"cancelTimer(newproxy(true))",
     "bad argument #1 to 'cancelTimer' (Wz::LuaMIDIHelper::Timer expected, got userdata)"},
};

// All rows run in one engine, so a failed call must also leave the Lua state fit for the next one.
TEST_F(ScriptFunctions, ErrorTexts) {
    for (const ErrorCase& c : kErrorCases) EXPECT_EQ(ErrorOf(c.statement), c.error) << c.statement;
}

// The first group takes the function as its only argument, the second takes a number before it.
// Both 1 and {} are not callable, so each call gets as far as the function check.
TEST_F(ScriptFunctions, EveryRequestFunctionNamesItselfInItsError) {
    for (const char* name : {"requestAllNoteOn", "requestAllNoteOff", "requestAllCC", "requestAllNRPN",
                             "requestAllProgramChange", "requestAllPolyPressure", "requestPitchWheel",
                             "requestChannelPressure"})
        EXPECT_EQ(ErrorOf(std::string(name) + "(1)"),
                  std::string("first argument to ") + name + "() is not a function");
    for (const char* name : {"requestNoteOn", "requestNoteOff", "requestCC", "requestNRPN",
                             "requestProgramChange", "requestPolyPressure"})
        EXPECT_EQ(ErrorOf(std::string(name) + "(1, {})"),
                  std::string("second argument to ") + name + "() is not a function");
}

TEST_F(ScriptFunctions, ParameterReferencesByNumberTextAndName) {
    // 0.25 is exact in binary, so widening the float to a Lua number adds no digits to the printed
    // text.
    m_effect->GetCurrentProgram()->SetParameter(3, 0.25f);
    EXPECT_EQ(Eval(*m_helper, "return getParameter('Delay Time')"), "0.25");
    EXPECT_EQ(Eval(*m_helper, "return getParameter(3)"), "0.25");
    EXPECT_EQ(Eval(*m_helper, "return getParameter('3')"), "0.25");
    EXPECT_EQ(Eval(*m_helper, "return getParameterID('Delay Time')"), "3");
    // The arrow and the spaces are plain characters of the name; nothing in it is parsed.
    EXPECT_EQ(Eval(*m_helper, "return getParameterID('Env->LFO 1 Spread')"), "17");
}

TEST_F(ScriptFunctions, SetParameterStoresUncheckedValuesAndRefreshesTheHost) {
    // The log outlives a single call, so the test compares with a starting count instead of
    // expecting an absolute number.
    const int before = host::CallbackLog().updateDisplayCalls.load();
    EXPECT_EQ(Eval(*m_helper, "setParameter('Mix', 250) setParameter(18, -3.5) return 'ok'"), "ok");
    EXPECT_EQ(Value(0), 250.0f);
    EXPECT_EQ(Value(18), -3.5f);
    // Two setParameter calls in one chunk give two display updates: they are not merged.
    EXPECT_EQ(host::CallbackLog().updateDisplayCalls.load(), before + 2);
}

// A value a float cannot hold finitely would make the output NaN: refused with an error,
// the program and the host left alone. Finite values keep going in unclamped.
TEST_F(ScriptFunctions, ValuesThatAreNotFiniteFloatsAreRefused) {
    miditest::TestEffect other;
    // Parameter 18 holds the OSC index, which is how setOthersParameter(4, ...) finds this
    // instance.
    other.GetCurrentProgram()->SetParameter(18, 4);
    OrnuInstanceTracker::AddInstance(&other);
    const int before = host::CallbackLog().updateDisplayCalls.load();
    // NaN and both infinities come first. The others are finite as Lua doubles but beyond the
    // largest float, about 3.40282e38, and would turn infinite when narrowed; 3.4029e38 lies just
    // past that limit.
    for (const char* value : {"0/0", "1/0", "-1/0", "1e300", "-1e39", "3.4029e38"}) {
        SCOPED_TRACE(value);
        // Both routes must refuse the value: writing to the script's own effect and writing
        // through the tracker.
        for (const std::string& call : {"setParameter('Mix', " + std::string(value) + ")",
                                        "setOthersParameter(4, 'Mix', " + std::string(value) + ")"})
            EXPECT_EQ(ErrorOf(call), "parameter value not finite") << call;
    }
    EXPECT_EQ(Value(0), astParamInfos[0].defaultValue);
    EXPECT_EQ(other.GetCurrentProgram()->GetParameter(0), astParamInfos[0].defaultValue);
    // A refused write must not ask the host to refresh either.
    EXPECT_EQ(host::CallbackLog().updateDisplayCalls.load(), before);

    // These sit just inside the limits. 1e-45 rounds to the smallest float above zero, so a check
    // that demanded normal floats would wrongly refuse it.
    EXPECT_EQ(Eval(*m_helper, "setParameter(0, -3.4e38) setOthersParameter(4, 1, 3.4e38) "
                             "setParameter(2, 1e-45) return 'ok'"),
              "ok");
    EXPECT_EQ(Value(0), -3.4e38f);
    EXPECT_EQ(other.GetCurrentProgram()->GetParameter(1), 3.4e38f);
    EXPECT_EQ(Value(2), 1e-45f);
    // The tracker was given a pointer to a local object, so the entry has to go before the object
    // does.
    OrnuInstanceTracker::RemoveInstance(&other);
}

TEST_F(ScriptFunctions, ParameterDescriptions) {
    // Lua 5.1 prints whole numbers without a decimal point, hence "0 110" and not "0.0 110.0".
    EXPECT_EQ(Eval(*m_helper, "local lo, hi = getParameterMinMax('Feedback') return lo .. ' ' .. hi"),
              "0 110");
    EXPECT_EQ(Eval(*m_helper, "local lo, hi = getParameterMinMax(15) return lo .. ' ' .. hi"), "-1 1");
    // The unit reaches the script as the numeric value of the Audio Unit constant.
    EXPECT_EQ(Eval(*m_helper, "return getParameterUnit('Mix')"),
              std::to_string(kAudioUnitParameterUnit_Percent));
    EXPECT_EQ(Eval(*m_helper, "return getParameterUnit(8)"), std::to_string(kAudioUnitParameterUnit_Hertz));
    EXPECT_EQ(Eval(*m_helper, "return getParameterName(15)"), "Env->LFO 1 Speed");
    EXPECT_EQ(Eval(*m_helper, "return isParameterUsed('Size')"), "true");
    // With 19 parameters the valid indexes are 0 to 18, which is why 19 is the first one refused
    // in the error table.
    EXPECT_EQ(Eval(*m_helper, "return getNumParameters()"), "19");
}

TEST_F(ScriptFunctions, GlobalValuesDescribeThisBuild) {
    // table.concat accepts strings and numbers but raises an error on booleans, so the five flags
    // go through tostring first.
    EXPECT_EQ(Eval(*m_helper,
                  "return table.concat({tostring(isMac), tostring(isWin), tostring(isVST), "
                  "tostring(isAU), tostring(isLinux), majorVersion, minorVersion, dotVersion, "
                  "version}, ' ')"),
              "false false true false true 1 0 1 10001");
}

TEST_F(ScriptFunctions, StandardLibrariesAreOpen) {
    // Each type call adds the word "function", eight in all. Indexing a library that is not open
    // raises an error, so the result would not match then either.
    EXPECT_EQ(Eval(*m_helper,
                  "return type(string.format) .. type(table.insert) .. type(math.floor) .. "
                  "type(io.open) .. type(os.time) .. type(debug.traceback) .. type(require) .. "
                  "type(coroutine.create)"),
              "functionfunctionfunctionfunctionfunctionfunctionfunctionfunction");
    EXPECT_EQ(Eval(*m_helper, "return _VERSION"), "Lua 5.1");
}

TEST_F(ScriptFunctions, GuiFlags) {
    // The argument is taken by Lua truth: 7 is stored as 1, not as 7.
    EXPECT_EQ(Eval(*m_helper, "setGUIBoolValue(3, 7) return getGUIBoolValue(3)"), "true");
    EXPECT_EQ(m_effect->GetDataToGui()->guiBoolValues[3].load(), 1);
    EXPECT_EQ(Eval(*m_helper, "setGUIBoolValue(3, false) return getGUIBoolValue(3)"), "false");
    EXPECT_EQ(Eval(*m_helper, "setGUIBoolValue(7, 0) return getGUIBoolValue(7)"), "true");  // 0 is true in Lua
    // A missing value reads as nil and therefore clears the flag that the line before had set.
    EXPECT_EQ(Eval(*m_helper, "setGUIBoolValue(7) return getGUIBoolValue(7)"), "false");
    EXPECT_EQ(m_effect->GetDataToGui()->guiBoolValues[7].load(), 0);
}

TEST_F(ScriptFunctions, OthersWithoutAMatchingInstance) {
    // Without a match the getters answer 0 and false, and the setters return without an error.
    EXPECT_EQ(Eval(*m_helper, "return getOthersParameter(5, 0)"), "0");
    EXPECT_EQ(Eval(*m_helper, "return getOthersGUIBoolValue(5, 0)"), "false");
    EXPECT_EQ(Eval(*m_helper, "setOthersParameter(5, 'Mix', 1) setOthersGUIBoolValue(5, 1, true) return 1"),
              "1");
}

TEST_F(ScriptFunctions, OthersReachEveryInstanceWithTheOscIndex) {
    miditest::TestEffect other;
    other.GetCurrentProgram()->SetParameter(18, 5);
    m_effect->GetCurrentProgram()->SetParameter(18, 5);
    // Its index differs from the other two, so it shows that writes for index 5 stay within the
    // matching instances.
    miditest::TestEffect elsewhere;  // OSC index 0
    // Ties registration to scope. The three objects are declared after the effects and destroyed
    // in reverse order, so every pointer leaves the tracker before its effect is gone.
    struct Registration {
        OrnuAuBase* instance;
        explicit Registration(OrnuAuBase* i) : instance(i) { OrnuInstanceTracker::AddInstance(i); }
        ~Registration() { OrnuInstanceTracker::RemoveInstance(instance); }
    } a(m_effect.get()), b(&other), c(&elsewhere);

    EXPECT_EQ(Eval(*m_helper, "setOthersParameter(5, 'Mix', 42) return getOthersParameter(5, 0)"), "42");
    // The calling effect is registered with index 5 as well, so "others" includes the caller.
    EXPECT_EQ(Value(0), 42.0f);
    EXPECT_EQ(other.GetCurrentProgram()->GetParameter(0), 42.0f);
    EXPECT_NE(elsewhere.GetCurrentProgram()->GetParameter(0), 42.0f);

    // Any string is true in Lua, so 'yes' sets the flag.
    EXPECT_EQ(Eval(*m_helper, "setOthersGUIBoolValue(5, 2, 'yes') return getOthersGUIBoolValue(5, 2)"),
              "true");
    EXPECT_EQ(other.GetDataToGui()->guiBoolValues[2].load(), 1);
    EXPECT_EQ(elsewhere.GetDataToGui()->guiBoolValues[2].load(), 0);

    // An OSC index that is not a number counts as 0.
    EXPECT_EQ(Eval(*m_helper, "setOthersParameter('five', 1, 12) return getOthersParameter(nil, 1)"), "12");
    // Both 'five' and nil select index 0, which only this registered instance has.
    EXPECT_EQ(elsewhere.GetCurrentProgram()->GetParameter(1), 12.0f);
}

TEST_F(ScriptFunctions, OscPathsWithoutAServerDoNothing) {
    // An error in either call would keep the chunk from returning "ok".
    EXPECT_EQ(Eval(*m_helper, "registerOSCPathForParameter('/mix', 'Mix') "
                             "registerOSCPathForParameterNormalized('/all', {0, 1}) return 'ok'"),
              "ok");
}

TEST_F(ScriptFunctions, TimeIsTheUpTimeInSeconds) {
    // The second reading may equal the first when both fall within one clock step, so only going
    // backwards fails.
    const std::string result = Eval(*m_helper,
                                   "local a = time() local b = time() "
                                   "return tostring(a > 0 and b >= a)");
    EXPECT_EQ(result, "true");
}

TEST_F(ScriptFunctions, PrintWritesTabSeparatedTostringResults) {
    struct Case {
        const char* code;
        const char* output;
    };
    // Arguments are joined by tabs and closed by one newline, so no arguments give a bare newline
    // and an empty last argument leaves a trailing tab.
    const Case cases[] = {
        {"print(1, nil, 'a')", "1\tnil\ta\n"},
        {"print()", "\n"},
        {"print(true, 2.5, '')", "true\t2.5\t\n"},
        // tostring is looked up at every call
        {"local saved = tostring tostring = function(v) return '<' .. type(v) .. '>' end "
         "print(1, 'x') tostring = saved",
         "<number>\t<string>\n"},
    };
    for (const Case& c : cases) {
        // GoogleTest allows one stdout capture at a time, so each round must end its own before
        // the next begins.
        testing::internal::CaptureStdout();
        Eval(*m_helper, c.code);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.code;
    }
    // The inner pcall lets tostring be restored before the error goes on, because ErrorOf itself
    // calls tostring on it. Level 0 in error(e, 0) rethrows the text without adding a position.
    EXPECT_EQ(ErrorOf("local saved = tostring tostring = function() return {} end "
                      "local ok, e = pcall(print, 1) tostring = saved error(e, 0)"),
              "'tostring' must return a string to 'print'");
}

}  // namespace
