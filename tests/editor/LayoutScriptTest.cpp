// The layout script while the effect is constructed, before any editor opens (no X server
// needed): the window size the host sees, gui.lua failing, what the script's top level may
// and may not call, and scripts that never return.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "ScriptedEditorSupport.h"
#include "adaptor/Preferences.h"

namespace {

using namespace editortest;

class LayoutScript : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ScriptedModule().isLoaded()) << ScriptedModule().error(); }

    // An effect whose gui.lua is script (after the prelude); output gets what its
    // construction printed.
    std::unique_ptr<guitest::FixtureEffect> Construct(const std::string& script, std::string& output) {
        InstallSkin(env, script);
        StdoutCapture capture;
        auto effect = std::make_unique<guitest::FixtureEffect>(ScriptedModule());
        output = capture.Take();
        return effect;
    }

    testsupport::IsolatedEnvironment env;
    guitest::EventLog log;
};

struct SizeCase {
    const char* script;
    int width, height;
    const char* report;  // what the construction prints, or "" for nothing
};

TEST_F(LayoutScript, TheWindowSizeIsTheScriptsWithinTheLimits) {
    const SizeCase cases[] = {
        {"", 400, 300, ""},
        {"function getWindowSize() return 1024, 512 end", 1024, 512, ""},
        {"function getWindowSize() return 1, 1 end", 1, 1, ""},
        {"function getWindowSize() return 320.9, 200.2 end", 320, 200, ""},
        {"function getWindowSize() return 0, 0 end", 1, 1,
         "@@@ window size 0 x 0 is outside 1..1024 x 1..512; the editor is 1 x 1\n"},
        {"function getWindowSize() return 1025, 513 end", 1024, 512,
         "@@@ window size 1025 x 513 is outside 1..1024 x 1..512; the editor is 1024 x 512\n"},
        {"function getWindowSize() return 100000, -3 end", 1024, 1,
         "@@@ window size 100000 x -3 is outside 1..1024 x 1..512; the editor is 1024 x 1\n"},
        {"function getWindowSize() return 0/0, 1e300 end", 1, 512,
         "@@@ window size 0 x 2147483647 is outside 1..1024 x 1..512; the editor is 1 x 512\n"},
        {"function getWindowSize() return 'wide', 300 end", 1, 300,
         "@@@ window size 0 x 300 is outside 1..1024 x 1..512; the editor is 1 x 300\n"},
        {"getWindowSize = nil", 1, 1,
         "@@@ window size 0 x 0 is outside 1..1024 x 1..512; the editor is 1 x 1\n"},
        {"function getWindowSize() error('no size today') end", 1, 1,
         "@@@ [string \"gui.lua\"]:14: no size today\n"
         "@@@ window size 0 x 0 is outside 1..1024 x 1..512; the editor is 1 x 1\n"},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.script);
        std::string output;
        auto effect = Construct(c.script, output);
        EXPECT_EQ(EditorSize(effect->Plugin()), std::make_pair(c.width, c.height));
        EXPECT_EQ(output, c.report);
    }
}

TEST_F(LayoutScript, AFailingGuiLuaIsReportedAndTheEditorKeepsWhatItDefined) {
    std::string output;
    auto late = Construct("function getWindowSize() return 300, 200 end\nerror('late')", output);
    EXPECT_EQ(output, "@@@ failed to run buffer: [string \"gui.lua\"]:15: late\n");
    EXPECT_EQ(EditorSize(late->Plugin()), std::make_pair(300, 200));

    auto broken = Construct("this is not Lua", output);
    EXPECT_EQ(output, "@@@ failed to run buffer: [string \"gui.lua\"]:14: '=' expected near 'is'\n"
                      "@@@ window size 0 x 0 is outside 1..1024 x 1..512; the editor is 1 x 1\n");
    EXPECT_EQ(EditorSize(broken->Plugin()), std::make_pair(1, 1)) << output;
    EXPECT_EQ(late->Plugin().getParameter(0), broken->Plugin().getParameter(0));
}

TEST_F(LayoutScript, ASkinWithoutGuiLuaIsReported) {
    std::filesystem::create_directories(env.dataHome() + "/Brannoch/Soravel/Skins/bare");
    SetPrefString(kPrefSkin, "bare");
    StdoutCapture capture;
    guitest::FixtureEffect effect(ScriptedModule());
    const std::string output = capture.Take();
    EXPECT_EQ(output.rfind("@@@ failed to run buffer: gui.lua cannot be read from " + env.dataHome() +
                               "/Brannoch/Soravel/Skins/bare\n",
                           0),
              0u)
        << output;
    EXPECT_EQ(EditorSize(effect.Plugin()), std::make_pair(1, 1));
}

// At the top level no layout is in progress and no editor is open: the layout calls and the
// run-time setters raise, what reads or sets values of the whole class works.
TEST_F(LayoutScript, TheTopLevelMayOnlyReadAndSetTheClassWideColours) {
    std::string output;
    auto effect = Construct(R"lua(
try("group", group, "Title")
try("knob", knob, "Mix", "Mix", 10, 10, 40)
try("button", button, "Prefs", "Prefs", 0, 0, 40, 20)
try("slider", slider, "Mix", 0, 0, 100, 20, "h")
try("luaButton", luaButton, function() end, "Go", "help", "toggle", 0, 0, 40, 20)
try("texture", texture, "knob.png")
try("font", font, function() return {} end)
try("dropDown", dropDown, "Size", 0, 0, 80, 20)
try("setBackgroundColour", setBackgroundColour, 0.1, 0.2, 0.3)
try("setBannerColour", setBannerColour, 0.1, 0.2, 0.3, 1)
try("setBannerPosition", setBannerPosition, 20)
try("setParameter", setParameter, "Mix", 20)
try("redrawLabels", redrawLabels)
try("setGroupActiveColour", setGroupActiveColour, 1, 0, 0, 1)
try("setGroupInactiveColour", setGroupInactiveColour, 0, 1, 0, 1)
try("setBannerTextColour", setBannerTextColour, 0, 0, 1, 1)
log("getParameter", getParameter("Mix"), getParameter(2), getParameter(3.7))
log("getParameterID", getParameterID("Size"), getParameterID("OSC Port Offset"))
try("unknown name", getParameter, "Nope")
try("unknown id", getParameterID, "mix")
try("index 19", getParameter, 19)
try("index -1", setParameter, -1, 0)
try("a table", getParameter, {})
log("globals", isMac, isWin, isVST, isAU, isLinux, majorVersion, minorVersion, dotVersion, version)
log("sendOSC", type(sendOSC), type(registerOSCPathForParameter))
)lua",
                            output);
    EXPECT_EQ(output, "");
    const std::vector<std::string> expected = {
        "group error no layout in progress",
        "knob error no layout in progress",
        "button error no button lookup table",
        "slider error no layout in progress",
        "luaButton error no layout in progress",
        "texture error no layout in progress",
        "font error no layout in progress",
        "dropDown error no layout in progress",
        "setBackgroundColour error no layout in progress",
        "setBannerColour error no layout in progress",
        "setBannerPosition error no layout in progress",
        "setParameter error the editor is not open",
        "redrawLabels error the editor is not open",
        "setGroupActiveColour ok",
        "setGroupInactiveColour ok",
        "setBannerTextColour ok",
        "getParameter 50 2 0.5",
        "getParameterID 2 18",
        "unknown name error parameter not found: 'Nope'",
        "unknown id error parameter not found: 'mix'",
        "index 19 error parameter out of range: 19",
        "index -1 error parameter out of range: -1",
        "a table error bad argument #1 to '?' (string expected, got table)",
        "globals false false true false true 1 0 1 10001",
        "sendOSC function nil",
    };
    EXPECT_EQ(log.Lines(), expected);
}

// A script that never returns is ended after 5 s, wherever the editor called it, even when
// it catches the error in a loop; the effect is constructed and keeps what came before.
TEST_F(LayoutScript, AScriptThatNeverReturnsIsEnded) {
    const struct {
        const char* script;
        const char* report;
        std::pair<int, int> size;
    } cases[] = {
        {"function getWindowSize() return 200, 100 end\nwhile true do end",
         "@@@ failed to run buffer: [string \"gui.lua\"]:15: script ended: it ran longer than 5 s\n",
         {200, 100}},
        {"function getWindowSize() return 300, 100 end\n"
         "while true do pcall(function() while true do end end) end",
         "@@@ failed to run buffer: [string \"gui.lua\"]:15: script ended: it ran longer than 5 s\n",
         {300, 100}},
        {"function getWindowSize() return 400, 100 end\n"
         "while true do coroutine.resume(coroutine.create(function() while true do end end)) end",
         "@@@ failed to run buffer: [string \"gui.lua\"]:15: script ended: it ran longer than 5 s\n",
         {400, 100}},
        {"function getWindowSize() local n = 0 while true do n = n + 1 end end",
         "@@@ [string \"gui.lua\"]:14: script ended: it ran longer than 5 s\n"
         "@@@ window size 0 x 0 is outside 1..1024 x 1..512; the editor is 1 x 1\n",
         {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        std::string output;
        const auto start = std::chrono::steady_clock::now();
        auto effect = Construct(c.script, output);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, std::chrono::seconds(5));
        EXPECT_EQ(output, c.report);
        EXPECT_EQ(EditorSize(effect->Plugin()), c.size);
    }
}

}  // namespace
