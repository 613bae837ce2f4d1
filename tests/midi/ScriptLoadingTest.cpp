// Which scripts LuaInit runs, in which order, and how it reports the ones that fail.

#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "midi/MidiTestSupport.h"

namespace {

using miditest::EventList;
using miditest::Eval;

// Places scripts as the bundle's default, in the user folder and in the local folder, starts the
// engine, and checks what ran. Scripts run during Start, so they must be in place and any stdout
// capture must be open before it. Successful scripts leave their trace in the Lua global order, to
// which each appends its word, so one string shows both which ran and in what sequence. Failing
// scripts are checked by the lines they cause on stdout.
const char* const kAppendDefault = "order = (order or '') .. 'default '";

// The first script finds order nil and starts from the empty text. The word lands unescaped
// between single quotes, so it must not hold a quote or a backslash.
std::string Appending(const std::string& word) {
    return "order = (order or '') .. '" + word + " '";
}

/// Lua's own message for the chunk, from a state of its own.
std::string LoadMessage(const std::function<int(lua_State*)>& load) {
    // A separate state with the same Lua library supplies the expected wording, so the tests need
    // not spell out its syntax messages.
    lua_State* L = luaL_newstate();
    EXPECT_NE(L, nullptr);
    luaL_openlibs(L);
    // The text is copied before lua_close, since the pointer from lua_tostring belongs to the
    // state. A chunk that does not fail gives "(loaded)", which matches no report.
    std::string message = load(L) != 0 ? lua_tostring(L, -1) : "(loaded)";
    lua_close(L);
    return message;
}

// getline drops each newline, and a final newline adds no empty entry, so three reports give three
// lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

using ScriptLoading = miditest::ScriptingTest;

TEST_F(ScriptLoading, DefaultScriptFirstThenUserThenLocalFolder) {
    SetDefaultScript(kAppendDefault);
    WriteUserScript("a.lua", Appending("user"));
    WriteLocalScript("b.lua", Appending("local"));
    Start();
    EXPECT_EQ(Eval(*m_helper, "return order"), "default user local ");
}

// The replacement runs once, in the user folder's turn.
TEST_F(ScriptLoading, UserMidiLuaReplacesTheDefault) {
    SetDefaultScript(kAppendDefault);
    WriteUserScript("midi.lua", Appending("mine"));
    WriteLocalScript("b.lua", Appending("local"));
    Start();
    EXPECT_EQ(Eval(*m_helper, "return order"), "mine local ");
}

// The default is left out although its replacement runs last, so both folders must be searched for
// midi.lua before the first script runs.
TEST_F(ScriptLoading, LocalMidiLuaReplacesTheDefaultAndRunsInItsPlace) {
    SetDefaultScript(kAppendDefault);
    WriteUserScript("a.lua", Appending("user"));
    WriteLocalScript("midi.lua", Appending("machine"));
    Start();
    EXPECT_EQ(Eval(*m_helper, "return order"), "user machine ");
}

// The whole file name has to be midi.lua to replace the default, and the .txt file is not run at
// all.
TEST_F(ScriptLoading, OtherNamesEndingInMidiLuaKeepTheDefault) {
    SetDefaultScript(kAppendDefault);
    WriteUserScript("mymidi.lua", Appending("user"));
    WriteUserScript("midi.txt", Appending("ignored"));
    Start();
    EXPECT_EQ(Eval(*m_helper, "return order"), "default user ");
}

TEST_F(ScriptLoading, WithoutABundleTheFolderScriptsStillRun) {
    RemoveBundle();
    WriteUserScript("a.lua", Appending("user"));
    Start();
    EXPECT_EQ(Eval(*m_helper, "return order"), "user ");
}

TEST_F(ScriptLoading, ScriptsRunOnceAndLaterCallsAnswerTheSameState) {
    // A second run in the same state would raise runs to 2.
    WriteUserScript("a.lua", "runs = (runs or 0) + 1");
    lua_State* first = Start().LuaInit();
    EXPECT_EQ(m_helper->LuaInit(), first);
    EXPECT_EQ(Eval(*m_helper, "return runs"), "1");
}

TEST_F(ScriptLoading, FailuresAreReportedAndTheOtherScriptsStillRun) {
    const std::string brokenDefault = "x = = 1";
    SetDefaultScript(brokenDefault);
    const std::string failing =
        WriteUserScript("bad.lua", "requestAllNoteOn(function() kept = true end) error('bad script')");
    const std::string broken = WriteLocalScript("broken.lua", "local = 2");
    WriteLocalScript("good.lua", Appending("good"));

    testing::internal::CaptureStdout();
    Start();
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());

    // The chunk name must be the one the engine uses, because Lua puts it into the message.
    const std::string defaultMessage = LoadMessage([&](lua_State* L) {
        return luaL_loadbuffer(L, brokenDefault.data(), brokenDefault.size(), "midi.lua");
    });
    const std::string brokenMessage =
        LoadMessage([&](lua_State* L) { return luaL_loadfile(L, broken.c_str()); });
    const std::string failingMessage = LoadMessage([&](lua_State* L) {
        // A plain state lacks this function; without the stub the script would fail on calling nil
        // and never reach error('bad script').
        lua_register(L, "requestAllNoteOn", [](lua_State*) { return 0; });
        return luaL_loadfile(L, failing.c_str()) || lua_pcall(L, 0, 0, 0);
    });
    // Stops the test here on a wrong count, since the lines below index the vector directly.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "@@@ failed to run buffer: " + defaultMessage);
    EXPECT_EQ(lines[1], "@@@ failed to run file: " + failingMessage);
    EXPECT_NE(failingMessage.find("bad.lua:1: bad script"), std::string::npos);
    EXPECT_EQ(lines[2], "@@@ failed to run file: " + brokenMessage);

    EXPECT_EQ(Eval(*m_helper, "return order"), "good ");
    // What the failed script requested before its error stays in force.
    m_helper->HandleVstEvents(EventList().Midi(0x90, 60, 1).Get());
    EXPECT_EQ(Eval(*m_helper, "return kept"), "true");
}

TEST_F(ScriptLoading, RunTimeErrorOfTheDefaultScript) {
    SetDefaultScript("\nerror('oops')");
    testing::internal::CaptureStdout();
    Start();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "@@@ failed to run buffer: [string \"midi.lua\"]:2: oops\n");
}

TEST_F(ScriptLoading, AnErrorObjectThatIsNoText) {
    // lua_tostring returns null for a table, so the report needs a fixed text in place of a
    // message.
    WriteUserScript("table.lua", "error({})");
    testing::internal::CaptureStdout();
    Start();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "@@@ failed to run file: (error object is not a string)\n");
}

TEST_F(ScriptLoading, TheShippedDefaultScriptIsQuietAndTakesNoControllers) {
    std::ifstream in(testsupport::SourceDir() + "/resources/midi.lua");
    // A missing file would leave an empty script, and that would pass every check below.
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    SetDefaultScript(text.str());
    testing::internal::CaptureStdout();
    Start();
    EventList list;
    // Sends each controller and each note on all 16 channels: 16 x 128 x 2 = 4096 messages.
    for (int channel = 0; channel < 16; ++channel)
        for (int n = 0; n < 128; ++n)
            list.Midi(uint8_t(0xB0 | channel), uint8_t(n), 127).Midi(uint8_t(0x90 | channel), uint8_t(n), 100);
    list.Midi(0xE0, 0, 0).Midi(0xC0, 3, 0).Midi(0xD0, 90, 0);
    std::vector<float> before;
    // Taken after Start, so values the script may set while loading belong to the baseline and
    // only changes caused by the events count.
    for (int i = 0; i < 19; ++i) before.push_back(m_effect->GetCurrentProgram()->GetParameter(i));
    m_helper->HandleVstEvents(list.Get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (int i = 0; i < 19; ++i) EXPECT_EQ(m_effect->GetCurrentProgram()->GetParameter(i), before[size_t(i)]);
}

}  // namespace
