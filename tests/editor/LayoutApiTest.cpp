// The layout API as createUI uses it, in an editor opened through the entry point under the
// private X server: what each function asks the view for, its argument rules and error
// texts, the group and element methods, the banner flags and the font lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptedEditorSupport.h"

namespace {

using namespace editortest;
using guitest::Matching;

using LayoutApi = ScriptedEditorTest;

TEST_F(LayoutApi, TheControlsGetTheirArgumentsAsTheRulesSay) {
    auto effect = OpenWith(R"lua(
function createUI()
  try("slider h", slider, "Mix", 1, 2, 3, 4, "horizontal")
  try("slider v", slider, "Dry Mix", 5, 6, 7, 8, "v")
  try("slider V", slider, "Mix", 1, 2, 3, 4, "Vertical")
  try("slider empty", slider, "Mix", 1, 2, 3, 4, "")
  try("slider extra", slider, "Mix", 1, 2, 3, 4, "hv", "more")
  try("knob 6", knob, "ignored", "Delay Time", "Time", 5, 6, 40)
  try("knob 5", knob, "Feedback", "FB", 5.5, 6, 41)
  try("knob unknown", knob, "Nope", "FB", 5, 6, 40)
  try("knob index", knob, 3, "FB", 5, 6, 40)
  try("knob no size", knob, "Feedback", "FB", 5, 6)
  try("luaButton t", luaButton, function() end, "T", "toggle help", "toggle", 1, 2, 30, 10)
  try("luaButton m", luaButton, function() end, "M", "other help", "momentary", 1, 2, 30, 10)
  try("luaButton T", luaButton, function() end, "M2", "toggle help", "Toggle", 1, 2, 30, 10, 99)
  try("luaButton no function", luaButton, "f", "L", "h", "t", 1, 2, 3, 4)
  try("button", button, "Prefs", "Preferences", 10, 20, 60, 18)
  try("button unknown", button, "Quit", "Quit", 10, 20, 60, 18)
  try("button short", button, "Prefs", "Preferences", 10, 20, 60)
  try("dropDown", dropDown, "Size", 1, 2, 80, 20)
  try("dropDown unknown", dropDown, "Sizes", 1, 2, 80, 20)
  try("texture", texture, "missing.png")
  try("texture number", texture, 5)
  try("font not a function", font, "DejaVuSans.ttf")
  try("add nothing", add)
  try("add a number", add, 5)
  try("add a texture", add, texture("missing.png"))
  try("add a view's element", add, fixtureElement(1, 2))
  try("a group adds a view's element", group("G").add, group("H"), fixtureElement(3, 4))
end
)lua");
    const std::vector<std::string> expected = {
        "slider 6 0 1 2 3 4 h", "slider h ok",
        "slider 6 1 5 6 7 8 v", "slider v ok",
        "slider V error unknown slider orientation: Vertical",
        "slider empty error unknown slider orientation: ",
        "slider 7 0 1 2 3 4 h", "slider extra ok",
        "knob 3 Time 5 6 40", "knob 6 ok",
        "knob 5 FB 5.5 6 41", "knob 5 ok",
        "knob unknown error parameter not found: 'Nope'",
        "knob index error bad argument #1 to '?' (string expected, got number)",
        "knob no size error bad argument #5 to '?' (number expected, got no value)",
        "luaButton 8 T 1 2 30 10 -2 toggle", "luaButton t ok",
        "luaButton 8 M 1 2 30 10 -3 momentary", "luaButton m ok",
        "luaButton 9 M2 1 2 30 10 -2 momentary", "luaButton T ok",
        "luaButton no function error first argument to luaButton() is not a function",
        "button 6 Preferences 10 20 60 18 -2", "button ok",
        "button unknown error button not found: Quit",
        "button short error bad argument #6 to '?' (number expected, got no value)",
        "dropDown 2 1 2 80 20", "dropDown ok",
        "dropDown unknown error parameter not found: 'Sizes'",
        "texture ok",
        "texture number error bad argument #1 to '?' (string expected, got number)",
        "font not a function error bad argument #1 to '?' (font function expected)",
        "add nothing error bad argument #1 to '?' (element expected)",
        "add a number error bad argument #1 to '?' (element expected)",
        "add a texture error bad argument #1 to '?' (element expected, got userdata)",
        "add a view's element ok",
        "a group adds a view's element ok",
    };
    EXPECT_EQ(ScriptLines(log.Lines()), expected);
}

TEST_F(LayoutApi, GroupsAndElementsAnswerTheirMethods) {
    auto effect = OpenWith(R"lua(
function createUI()
  local g = group("ignored", "Frame")
  local k = knob("Mix", "Mix", 10, 20, 40)
  g:add(k)
  g.setPosition("ignored", g, 100, 50)
  log("size", g:width(), g:height(), g.width("ignored", g))
  log("bounds", g:bounds())
  log("visible", g:isVisible(), k:isVisible())
  k:setVisible(false)
  g:setVisible(false)
  log("visible", g:isVisible(), k:isVisible())
  k:setVisible(true)
  g:setVisible(true)
  local t = luaButton(function() end, "T", "help", "toggle", 1, 2, 30, 10)
  local m = luaButton(function() end, "M", "help", "momentary", 40, 2, 30, 10)
  log("state", t:getState(), m:getState(), k:getState())
  t:setState(true)
  k:setState(true)
  log("state", t:getState(), m:getState(), k:getState())
  try("add to a table", g.add, {}, k)
  try("add a group", g.add, g, g)
  try("group's add on an element", g.add, k, k)
  try("element method on a group", k.isVisible, g)
  add(k)
  group("Second")
end
)lua");
    EXPECT_EQ(Matching(log.Lines(), "group "), (std::vector<std::string>{"group Frame", "group Second"}));
    const std::vector<std::string> expected = {
        "knob 0 Mix 10 20 40",
        "size 60 60 60",
        "bounds 100 60 160 120",
        "visible true true",
        "visible false false",
        "luaButton 8 T 1 2 30 10 -2 toggle",
        "luaButton 8 M 40 2 30 10 -2 momentary",
        "state false true false",
        "state true true false",
        "add to a table error bad argument #1 to '?' (Wzgui.Group expected, got table)",
        "add a group error bad argument #2 to '?' (element expected, got userdata)",
        "group's add on an element error bad argument #1 to '?' (Wzgui.Group expected, got userdata)",
        "element method on a group error bad argument #1 to '?' (element expected, got userdata)",
    };
    EXPECT_EQ(ScriptLines(log.Lines()), expected);
}

TEST_F(LayoutApi, TheBannerShowsUnlessTheFlagIsFalse) {
    const struct {
        const char* call;
        const char* built;
    } cases[] = {
        {"setBannerPosition(20)", "built 400 300 banner 20 shown"},
        {"setBannerPosition(21, false)", "built 400 300 banner 21 hidden"},
        {"setBannerPosition(22, true)", "built 400 300 banner 22 shown"},
        {"setBannerPosition(23, 0)", "built 400 300 banner 23 shown"},
        {"setBannerPosition(24, nil)", "built 400 300 banner 24 shown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        auto effect = OpenWith(std::string("function createUI() ") + c.call + " end");
        EXPECT_EQ(Matching(log.Lines(), "built "), std::vector<std::string>{c.built});
        effect->Close();
    }
}

// The fixture's fonts line is main, label, text-field: 1 for a font that loaded.
TEST_F(LayoutApi, FontListsAreAskedInTheirOrderAndReadUpToTheFirstNonTable) {
    const std::string dejavu = "{name = 'truetype/dejavu/DejaVuSans.ttf', size = 12}";
    const struct {
        std::string hooks;
        std::vector<std::string> lines;
        const char* report = "";  // in what the open prints
    } cases[] = {
        {"function getFont() log('getFont') return {" + dejavu + "} end\n"
         "function getLabelFont() log('getLabelFont') return {" + dejavu + "} end\n"
         "function getTextFieldFont() log('getTextFieldFont') return {" + dejavu + "} end",
         {"getTextFieldFont", "getLabelFont", "getFont", "fonts 1 1 1"}},
        {"function getFont() return {{name = 'missing.ttf', size = 12}, 5, " + dejavu + "} end\n"
         "function getLabelFont() return {{name = 'missing.ttf', size = 12}, " + dejavu + "} end\n"
         "getTextFieldFont = 5",
         {"fonts 0 1 0"}},
        {"function getFont() return " + dejavu + " end\n"
         "function getLabelFont() return 'truetype/dejavu/DejaVuSans.ttf' end\n"
         "function getTextFieldFont() return {{name = 'truetype/dejavu/DejaVuSans.ttf'}} end",
         {"fonts 0 0 0"}},
        {"function getFont() error('no fonts here') end\n"
         "function getLabelFont() return setmetatable({}, {__index = function() error('x') end}) end\n"
         "function getTextFieldFont() return {" + dejavu + ", {name = 5, size = 'big'}} end",
         {"fonts 0 0 1"},
         "no fonts here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hooks);
        StdoutCapture capture;
        auto effect = OpenWith(c.hooks + "\nfunction createUI() end");
        const std::string output = capture.Take();
        std::vector<std::string> lines = log.Lines();
        lines.pop_back();  // built
        EXPECT_EQ(lines, c.lines);
        ExpectReport(output, c.report);
        effect->Close();
    }
}

TEST_F(LayoutApi, TheFontFunctionAddsAFontAndAnswersItsUserdata) {
    auto effect = OpenWith(R"lua(
function createUI()
  local made = font(function() return {{name = 'truetype/dejavu/DejaVuSans.ttf', size = 10}} end)
  local none = font(function() return {} end)
  local failed = font(function() error('font function failed') end)
  log("made", type(made), type(none), type(failed))
  try("as an element", add, made)
end
)lua");
    const std::vector<std::string> expected = {
        "made userdata userdata userdata",
        "as an element error bad argument #1 to '?' (element expected, got userdata)",
    };
    EXPECT_EQ(ScriptLines(log.Lines()), expected);
}

}  // namespace
