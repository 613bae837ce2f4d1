// A scripted editor in use: buttons clicked with real X input run the script's callbacks
// and the view's, which set parameters the host hears of; what the script keeps from one
// open is unusable after the close; scripts that never return are ended; the layout's
// colours reach the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ScriptedEditorSupport.h"
#include "support/UdpPeer.h"

namespace {

using namespace editortest;
using guitest::Find;
using guitest::Matching;
using guitest::MoveTo;
using guitest::Xdotool;

using ScriptedEditor = ScriptedEditorTest;

// Clicks the surface point and idles until the log has the line.
bool ClickAndWait(guitest::FixtureEffect& effect, const guitest::EventLog& log, float x, float y,
                  const std::string& line) {
    std::vector<std::string> args = MoveTo(x, y);
    args.insert(args.end(), {"click", "1"});
    Xdotool(args);
    return effect.IdleUntilLine(log, line);
}

// A momentary button at (20, 20)–(80, 40) and the view's Prefs button at (100, 20)–(160, 40).
constexpr const char* kButtons = R"lua(
function createUI()
  add(luaButton(function() pressed() end, "Press", "press it", "momentary", 20, 20, 60, 20))
  add(button("Prefs", "Prefs", 100, 20, 60, 20))
end
)lua";

TEST_F(ScriptedEditor, CallbacksSetParametersTheHostHearsOfWithinTheirRange) {
    auto effect = OpenWith(std::string(kButtons) + R"lua(
local build = createUI
function createUI()
  build()
  setBackgroundColour(0, 0, 1)
  shown = group("Shown")
  shown:add(knob("Mix", "Mix", 200, 100, 40))
end
function pressed()
  try("setVisible", shown.setVisible, shown, false)
  log("visible", shown:isVisible())
  try("layout", knob, "Mix", "Mix", 1, 1, 10)
  try("table", button, "Prefs", "Prefs", 1, 1, 10, 10)
  try("redrawLabels", redrawLabels)
  try("setParameter", setParameter, "Mix", 75)
  try("above", setParameter, 0, 1000)
  try("below", setParameter, "Feedback", -5)
  try("not a number", setParameter, "Mix", 0/0)
  try("infinite", setParameter, "Mix", -math.huge)
  log("done")
end
)lua");
    // The group's frame and its knob over the blue background go when the callback hides
    // the group.
    auto knobPixels = [&] {
        effect->IdleUntilFramesStop(display->Get(), EditorWindow());
        return guitest::Picture(display->Get(), EditorWindow()).CountOtherThan(0x0000FF, 186, 86, 254, 154);
    };
    EXPECT_GT(knobPixels(), 40);
    log.Clear();
    ASSERT_TRUE(ClickAndWait(*effect, log, 50, 30, "done"));
    EXPECT_EQ(knobPixels(), 0);
    const std::vector<std::string> expected = {
        "setVisible ok",
        "visible false",
        "layout error no layout in progress",
        "table error no button lookup table",
        "redrawLabels ok",
        "host beginEdit 0", "host automate 0 0.7500", "host endEdit 0", "setParameter ok",
        "host beginEdit 0", "host automate 0 1.0000", "host endEdit 0", "above ok",
        "host beginEdit 5", "host automate 5 0.0000", "host endEdit 5", "below ok",
        "not a number error setParameter: the value is not a finite number",
        "infinite error setParameter: the value is not a finite number",
        "done",
    };
    std::vector<std::string> lines = log.Lines();
    std::erase(lines, "host updateDisplay");  // the end of the click's gesture
    EXPECT_EQ(lines, expected);
    EXPECT_FLOAT_EQ(effect->Plugin().getParameter(0), 1.0f);

    log.Clear();
    ASSERT_TRUE(ClickAndWait(*effect, log, 130, 30, "Prefs fired"));
}

// Userdata and callbacks of one open are released at its close: a later open that reaches
// them through a global gets an error, and the callbacks are collectable.
TEST_F(ScriptedEditor, WhatAnOpenMadeIsUnusableAfterItsClose) {
    auto effect = OpenWith(R"lua(
callbacks = setmetatable({}, {__mode = "k"})
opens = 0
function createUI()
  opens = opens + 1
  if saved then
    try("element", saved.element.setVisible, saved.element, true)
    try("element read", saved.element.isVisible, saved.element)
    try("old group", saved.group.setPosition, saved.group, 1, 1)
    try("old group read", saved.group.width, saved.group)
    try("add", add, saved.element)
    try("new group adds old element", group("New").add, group("Newer"), saved.element)
  end
  local callback = function() end
  callbacks[callback] = opens
  local g = group("Frame")
  g:add(luaButton(callback, "B", "help", "toggle", 10, 10, 30, 20))
  saved = {group = g, element = knob("Mix", "Mix", 50, 10, 30)}
  collectgarbage("collect")
  local live = {}
  for _, open in pairs(callbacks) do live[#live + 1] = open end
  table.sort(live)
  log("callbacks", table.concat(live, ","))
end
)lua");
    effect->Close();
    log.Clear();
    ASSERT_EQ(effect->Open(parent->AsEditorParent()), 1);
    const std::vector<std::string> expected = {
        "element error element used after the editor closed",
        "element read error element used after the editor closed",
        "old group error Wzgui.Group used after the editor closed",
        "old group read error Wzgui.Group used after the editor closed",
        "add error element used after the editor closed",
        "new group adds old element error element used after the editor closed",
        "luaButton 8 B 10 10 30 20 -2 toggle",
        "knob 0 Mix 50 10 30",
        "callbacks 2",
    };
    EXPECT_EQ(ScriptLines(log.Lines()), expected);
}

// Whatever is wrong with the script, the editor opens and draws (OpenWith checks both), and
// the error is printed.
TEST_F(ScriptedEditor, ABrokenScriptLeavesAnEditorThatOpens) {
    const struct {
        std::string script;
        const char* report;
    } cases[] = {
        {"this is not Lua", "@@@ failed to run buffer: [string \"gui.lua\"]:14: '=' expected near 'is'"},
        {"function createUI() error('half way') end", "@@@ [string \"gui.lua\"]:14: half way"},
        {"function createUI() add(texture('missing.png')) end",
         "@@@ [string \"gui.lua\"]:14: bad argument #1 to 'add' (element expected, got userdata)"},
        {"function createUI() add(group('A'):add(knob('Mix', 'Mix', 1, 1, 10))) end",
         "@@@ [string \"gui.lua\"]:14: bad argument #1 to 'add' (element expected)"},
        {"createUI = 5", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        StdoutCapture capture;
        auto effect = OpenWith(c.script);
        const std::string output = capture.Take();
        ExpectReport(output, c.report);
        effect->Close();
    }
}

// What createUI built before its error stays and works.
TEST_F(ScriptedEditor, WhatCreateUIBuiltBeforeItsErrorWorks) {
    StdoutCapture capture;
    auto effect = OpenWith(std::string(kButtons) +
                           "local build = createUI\nfunction createUI() build() error('after the buttons') end");
    EXPECT_EQ(Occurrences(capture.Take(), "after the buttons"), 1);
    log.Clear();
    ASSERT_TRUE(ClickAndWait(*effect, log, 130, 30, "Prefs fired"));
}

TEST_F(ScriptedEditor, ACreateUIThatNeverReturnsIsEndedAndTheEditorOpens) {
    StdoutCapture capture;
    const auto start = std::chrono::steady_clock::now();
    auto effect = OpenWith(std::string(kButtons) +
                           "local build = createUI\nfunction createUI() build() while true do end end");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    const std::string output = capture.Take();
    EXPECT_EQ(Occurrences(output, "script ended: it ran longer than 5 s"), 1) << output;
    // What it built before it was ended works.
    log.Clear();
    ASSERT_TRUE(ClickAndWait(*effect, log, 130, 30, "Prefs fired"));
}

TEST_F(ScriptedEditor, ACallbackThatNeverReturnsIsEndedAndRunsAgainAtTheNextClick) {
    auto effect = OpenWith(std::string(kButtons) + R"lua(
presses = 0
function pressed()
  presses = presses + 1
  log("pressed", presses)
  if presses == 1 then while true do pcall(function() while true do end end) end end
end
)lua");
    StdoutCapture capture;
    log.Clear();
    ASSERT_TRUE(ClickAndWait(*effect, log, 50, 30, "pressed 1"));
    const std::string output = capture.Take();
    EXPECT_EQ(Occurrences(output, "script ended: it ran longer than 5 s"), 1) << output;
    log.Clear();
    ASSERT_TRUE(ClickAndWait(*effect, log, 50, 30, "pressed 2"));
}

TEST_F(ScriptedEditor, SendOSCReachesAPeer) {
    testsupport::UdpPeer peer;
    auto effect = OpenWith("function createUI() try('sendOSC', sendOSC, '" + peer.url() +
                           "', '/soravel/test', {3, 'three'}) end");
    EXPECT_EQ(Find(log.Lines(), "sendOSC ok"), 0);
    const auto packet = peer.receiveRaw(nullptr, std::chrono::seconds(5));
    ASSERT_TRUE(packet.has_value());
    const std::string data(packet->begin(), packet->end());
    EXPECT_NE(data.find("/soravel/test"), std::string::npos);
    EXPECT_NE(data.find("three"), std::string::npos);
}

TEST_F(ScriptedEditor, TheBackgroundColourFillsTheSurfaceWhereNothingIsDrawn) {
    auto effect = OpenWith(R"lua(
function createUI()
  setBackgroundColour(1, 0.5, 0)
  setBannerPosition(0, false)
end
)lua");
    ASSERT_TRUE(effect->IdleUntilFramesStop(display->Get(), EditorWindow()));
    guitest::Picture picture(display->Get(), EditorWindow());
    ASSERT_TRUE(picture.Valid());
    EXPECT_EQ(picture.At(200, 150), 0xFF8000u);
    EXPECT_EQ(picture.At(5, 295), 0xFF8000u);
}

// The banner's text colour is class-wide: a callback may change it while the editor draws,
// and the next frame's banner shows the new colour.
TEST_F(ScriptedEditor, TheBannerTextColourChangesWhileTheEditorDraws) {
    auto effect = OpenWith(R"lua(
function getFont() return {{name = "truetype/dejavu/DejaVuSans.ttf", size = 16}} end
function createUI()
  setBackgroundColour(0, 0, 0)
  setBannerColour(0, 0, 0, 1)
  setBannerTextColour(0, 1, 0, 1)
  setBannerPosition(270, true)
  add(luaButton(function() setBannerTextColour(1, 0, 0, 1) log("red") end, "Red", "make it red",
                "momentary", 20, 20, 60, 20))
end
)lua");
    // Pixels of the banner's row whose colour is mostly of the one channel (0xFF0000 red,
    // 0x00FF00 green).
    const auto countIn = [&](uint32_t channel) {
        EXPECT_TRUE(effect->IdleUntilFramesStop(display->Get(), EditorWindow()));
        guitest::Picture picture(display->Get(), EditorWindow());
        EXPECT_TRUE(picture.Valid());
        int count = 0;
        for (int y = 262; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                const uint32_t p = picture.At(x, y);
                const uint32_t own = p & channel, others = p & ~channel & 0xFFFFFFu;
                const int shift = channel == 0xFF0000u ? 16 : 8;
                if ((own >> shift) > 0x80 && (others & 0xFF0000u) >> 16 < 0x40 &&
                    (others & 0xFF00u) >> 8 < 0x40 && (others & 0xFFu) < 0x40)
                    ++count;
            }
        return count;
    };
    EXPECT_GT(countIn(0x00FF00u), 20) << "the banner's text in green";
    EXPECT_EQ(countIn(0xFF0000u), 0);
    ASSERT_TRUE(ClickAndWait(*effect, log, 50, 30, "red"));
    EXPECT_GT(countIn(0xFF0000u), 20) << "the banner's text in red";
    EXPECT_EQ(countIn(0x00FF00u), 0);
}

}  // namespace
