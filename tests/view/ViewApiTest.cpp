// The view's own layout functions on the built module, from a skin's gui.lua: the level
// meters' names and indices, the renderer globals the knobs and sliders need, the arguments
// each function checks, userdata of a closed editor, where a text field puts its label, and
// the delay readout's text.
#include <gtest/gtest.h>

#include "ScriptedEditorSupport.h"
#include "ViewTestSupport.h"
#include "editor/DelayTimeDisplay.h"

namespace {

using namespace viewtest;

class ViewApi : public SoravelEditorTest {
protected:
    /// Installs the script as the skin's gui.lua (with the layout tests' log and try), opens
    /// the editor and waits for its first frame.
    void OpenWith(const std::string& script) {
        editortest::InstallSkin(env, script);
        Instantiate();
        log.Clear();
        ASSERT_EQ(effect->Open(parent->AsEditorParent()), 1);
        ASSERT_NE(EditorWindow(), Window(0));
        ASSERT_TRUE(effect->IdleUntilDrawn(display->Get(), EditorWindow()));
    }
};

TEST_F(ViewApi, ArgumentsAreCheckedWithTheirOwnMessages) {
    OpenWith(R"lua(
function createUI()
  local strip = texture("meter.png")
  local m = levelMeters(strip, 0, 0, 16, 128)
  try("envelope 0", m.add, m, "envelope", 0, 10, 10)
  try("envelope 1.9", m.add, m, "envelope", 1.9, 30, 10)
  try("capital", m.add, m, "Envelope", 0, 10, 10)
  try("index 2", m.add, m, "envelope", 2, 10, 10)
  try("index -1", m.add, m, "envelope", -1, 10, 10)
  try("not meters", m.add, strip, "envelope", 0, 10, 10)
  try("meters without a texture", levelMeters, 5, 0, 0, 16, 128)
  try("knob without its renderer", knob, "Mix", "Mix", 0, 0, 40)
  theKnobRenderer = strip
  try("knob with a texture for a renderer", knob, "Mix", "Mix", 0, 0, 40)
  try("slider without its renderer", slider, "Mix", 0, 0, 10, 100, "v", 1, 2, 3, 4)
  theSliderRenderer = sliderRenderer(strip, strip)
  try("slider without the thumb's numbers", slider, "Mix", 0, 0, 10, 100, "v", 1, 2)
  try("slider", slider, "Mix", 0, 0, 10, 100, "v", 1, 2, 3, 4)
  try("text field of no parameter", textField, "Nope", "x", 0, 0, 40, 20, "l")
  try("text field by number", textField, 3, "x", 0, 0, 40, 20, "l")
  try("text field without location", textField, "Mix", "x", 0, 0, 40, 20)
  try("text field with format", textField, "Mix", "x", 0, 0, 40, 20, "below", "%.1f")
  try("readout without a font", delayTimeDisplay, strip, 0, 0, 60, 20)
  try("background of one texture", setBackgroundTexture, strip)
  saved = m
end
)lua");
    const std::vector<std::string> expected = {
        "envelope 0 ok",
        "envelope 1.9 ok",
        "capital error unknown level meter: Envelope",
        "index 2 error level meter index out of range: 2",
        "index -1 error level meter index out of range: -1",
        "not meters error bad argument #1 to '?' (Wzgui.LevelMeters expected, got userdata)",
        "meters without a texture error bad argument #1 to '?' (Wzgui.Texture expected, got "
        "number)",
        "knob without its renderer error bad argument #6 to '?' (Wzgui.KnobRenderer expected, got "
        "nil)",
        "knob with a texture for a renderer error bad argument #6 to '?' (Wzgui.KnobRenderer "
        "expected, got userdata)",
        "slider without its renderer error bad argument #11 to '?' (Wzgui.SliderRenderer expected, "
        "got nil)",
        "slider without the thumb's numbers error bad argument #9 to '?' (number expected, got no "
        "value)",
        "slider ok",
        "text field of no parameter error parameter not found: 'Nope'",
        "text field by number error bad argument #1 to '?' (string expected, got number)",
        "text field without location error bad argument #7 to '?' (string expected, got no value)",
        "text field with format ok",
        "readout without a font error bad argument #1 to '?' (Wzgui.Font expected, got userdata)",
        "background of one texture error bad argument #2 to '?' (Wzgui.Texture expected, got no "
        "value)",
    };
    EXPECT_EQ(log.Lines(), expected);
}

TEST_F(ViewApi, TheViewsUserdataIsRefusedAfterTheEditorClosed) {
    const char* script = R"lua(
function createUI()
  if saved then
    try("meters", saved.meters.add, saved.meters, "envelope", 0, 10, 10)
    try("knob renderer", function() theKnobRenderer = saved.knobs; knob("Mix", "Mix", 0, 0, 40) end)
  end
  local strip = texture("meter.png")
  saved = {meters = levelMeters(strip, 0, 0, 16, 128), knobs = knobRenderer(strip, strip, 0, 0, 64)}
end
)lua";
    OpenWith(script);
    effect->Close();
    ASSERT_EQ(effect->Open(parent->AsEditorParent()), 1);
    ASSERT_TRUE(effect->IdleUntilDrawn(display->Get(), EditorWindow()));
    const std::vector<std::string> expected = {
        "meters error Wzgui.LevelMeters used after the editor closed",
        "knob renderer error Wzgui.KnobRenderer used after the editor closed",
    };
    EXPECT_EQ(log.Lines(), expected);
}

// Text pixels of a field's label: a mid grey on its dark box, darker than the field's own
// light face.
int LabelPixels(const guitest::Picture& picture, const Box& box) {
    int n = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            const uint32_t c = picture.At(x, y);
            bool grey = true;
            for (const int channel : {int(c >> 16) & 0xFF, int(c >> 8) & 0xFF, int(c) & 0xFF})
                grey = grey && channel > 100 && channel < 180;
            if (grey) ++n;
        }
    return n;
}

TEST_F(ViewApi, ATextFieldsLabelGoesLeftForLocationsBeginningWithL) {
    // Four fields of 160 x 20 on a plain background, their labels "WWWW": "l" and "left" put
    // the label at the start of the field's left half, "right" and "" centred at its foot.
    OpenWith(R"lua(
function getTextFieldFont() return {{name = 'truetype/dejavu/DejaVuSansMono.ttf', size = 14}} end
function getLabelFont() return {{name = 'truetype/dejavu/DejaVuSans.ttf', size = 16}} end
function createUI()
  setBackgroundColour(0, 0, 0)
  setBannerPosition(290, false)
  for i, where in ipairs({"l", "left", "right", ""}) do
    add(textField("OSC Port Offset", "WWWW", 20, 260 - 60 * i, 160, 20, where))
  end
end
)lua");
    const guitest::Picture picture = Settled();
    for (int i = 1; i <= 4; ++i) {
        const int y = 260 - 60 * i;
        const Box start{20, y + 2, 62, y + 18}, foot{80, y - 26, 120, y - 4};
        const bool left = i <= 2;
        EXPECT_EQ(LabelPixels(picture, start) > 10, left) << "field " << i;
        EXPECT_EQ(LabelPixels(picture, foot) > 10, !left) << "field " << i;
    }
}

TEST_F(ViewApi, AStatefulButtonsCallbackSetsAParameterTheHostHearsOf) {
    // The layout tests' window of 400 x 300; the toggle at (20, 20)-(80, 40).
    OpenWith(R"lua(
function createUI()
  add(luaButton(function() log("pressed"); setParameter("Mix", 75) end, "Mix", "sets Mix",
                "toggle", 20, 20, 60, 20))
end
)lua");
    Click(50, 30);
    ASSERT_TRUE(IdleUntilEndEdit(kMix));
    // The release ends with a display refresh, as every press does.
    const std::vector<std::string> expected = {"pressed", "host beginEdit 0",
                                               "host automate 0 0.7500", "host endEdit 0",
                                               "host updateDisplay"};
    EXPECT_EQ(log.Lines(), expected);
}

TEST(DelayReadoutText, FourDigitsOfMillisecondsAndTheUnit) {
    const struct {
        float seconds;
        const char* text;
    } cases[] = {{0.25f, " 250ms"},
                 {1.5f, "1500ms"},
                 {0.0f, "   0ms"},
                 {0.2438f, " 244ms"},
                 {9.9996f, "10000ms"}};
    for (const auto& c : cases) {
        char text[16];
        Wz::DelayTimeDisplay::Format(c.seconds, text);
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
}

}  // namespace
