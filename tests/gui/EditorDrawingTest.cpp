// What the fixture's editor draws, read back from its window on the host's connection after
// a frame has settled, with constant redraw off: the label layer (through a framebuffer object
// and through a pbuffer), a label change that waits for a redraw request, the status line
// naming the hovered and the edited parameter, the banner, the floating tooltip at both edges,
// static text, text at fractional positions and textures. Regions are compared between
// states; only plain colours are compared with numbers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "effect/SoravelParameters.h"
#include "adaptor/Preferences.h"
#include "gui/Font.h"
#include "support/XvfbServer.h"

namespace {

using namespace guitest;

// Where the fixture draws (surface coordinates; see GuiTestEffect.cpp).
constexpr int kPlateX = 130, kPlateY = 155;                // the plate, 100..160 x 140..170
constexpr float kKnobX = 50, kKnobY = 230;                 // "knob", Mix
constexpr float kCrossX = 370, kCrossY = 115;              // hovers parameter 1, edits 0
constexpr float kRedrawX = 125, kRedrawY = 125;            // asks for a label redraw
constexpr float kToggleX = 185, kToggleY = 125;            // shows and hides "static two"
constexpr float kLeftEdgeX = 6, kRightEdgeX = 394, kEdgeY = 186;  // parameter 2, at the edges
constexpr int kStatusX0 = 215;                             // 400 / 2 + 15, with the banner
constexpr uint32_t kBlack = 0x000000;                      // the label layer's clear colour
const char* const kMainFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// 8-bit channel of a GL colour component.
int Channel(float c) { return int(std::lround(c * 255.0f)); }

// The plate's colour for the value of parameter 3 it last heard.
uint32_t PlateColour(float normalised) {
    return (uint32_t(Channel(0.2f)) << 16) | (uint32_t(Channel(0.1f + 0.8f * normalised)) << 8) |
           uint32_t(Channel(0.3f));
}

class EditorDrawing : public HostWindowTest {
protected:
    void SetUp() override {
        HostWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(FixtureModule().isLoaded()) << FixtureModule().error();
    }
    void TearDown() override {
        if (effect) effect->Close();
        effect.reset();
        for (const char* name : {"SORAVEL_GL_NO_FRAMEBUFFER_OBJECTS", "SORAVEL_GUI_TEST_NO_BANNER",
                                 "SORAVEL_GUI_TEST_IMAGES"})
            unsetenv(name);
        if (testsupport::PrivateXServer().Running()) Xdotool({"mousemove", "1000", "2000"});
    }

    // Opens the editor with the pointer away from it, where no earlier step left it.
    void Open() {
        ASSERT_TRUE(MovePointer(display->Get(), 1000, 2000));
        effect = std::make_unique<FixtureEffect>();
        ASSERT_EQ(effect->Open(parent->AsEditorParent()), 1);
        ASSERT_EQ(parent->Children().size(), 1u);
        editor = parent->Children()[0];
        ASSERT_TRUE(effect->IdleUntil(log, [](const auto& l) { return !Matching(l, "window 2 ").empty(); }));
    }
    Picture Settled() {
        EXPECT_TRUE(effect->IdleUntilDrawn(display->Get(), editor));
        return Picture(display->Get(), editor);
    }
    // Moves the pointer there and waits until the editor has heard of it and drawn it. The
    // step beside it makes a motion end there even when the pointer was there already.
    Picture HoveringAt(float x, float y) {
        EXPECT_TRUE(MovePointerTo(display->Get(), x + 1, y));
        EXPECT_TRUE(MovePointerTo(display->Get(), x, y));
        EXPECT_TRUE(effect->IdleUntilHeard(display->Get(), editor, log));
        return Settled();
    }
    Picture Hovering(float x, float y, const std::string& entered) {
        log.Clear();
        Xdotool(MoveTo(x, y));
        EXPECT_TRUE(effect->IdleUntilLine(log, entered)) << entered;
        return Settled();
    }
    void Save(const Picture& picture, const std::string& name) const {
        if (HasFailure()) picture.Save(testing::TempDir() + "/" + name + ".png");
    }

    std::unique_ptr<FixtureEffect> effect;
    Window editor = 0;
};

TEST_F(EditorDrawing, TheLabelLayerThroughAFramebufferObjectAndThroughAPbuffer) {
    std::vector<Picture> pictures;
    for (const char* path : {"a framebuffer object", "a pbuffer"}) {
        if (pictures.size() == 1) setenv("SORAVEL_GL_NO_FRAMEBUFFER_OBJECTS", "1", 1);
        log.Clear();
        testing::internal::CaptureStderr();
        Open();
        pictures.push_back(Settled());
        const float value = effect->Plugin().getParameter(3);
        effect->Close();
        const std::string errors = testing::internal::GetCapturedStderr();
        effect.reset();
        const Picture& picture = pictures.back();
        Save(picture, std::string("labels-") + path);
        EXPECT_GE(Find(log.Lines(), std::string("labels into ") + path), 0) << path;
        EXPECT_TRUE(CloseTo(picture.At(kPlateX, kPlateY), PlateColour(value)))
            << path << ": 0x" << std::hex << picture.At(kPlateX, kPlateY);
        EXPECT_EQ(picture.At(kPlateX, 120 - 20), kBlack) << "the layer's clear colour beside it";
        EXPECT_GT(picture.CountOtherThan(kBlack, 165, 145, 200, 165), 20) << path << ": the caption";
        EXPECT_EQ(errors.find("X error"), std::string::npos) << path << ": " << errors;
    }
    EXPECT_TRUE(pictures[0].SameIn(pictures[1], 0, 0, 400, 300)) << "both paths draw the same";
}

TEST_F(EditorDrawing, ALabelChangeShowsOnlyAfterARedrawRequest) {
    Open();
    const float before = effect->Plugin().getParameter(3);
    const Picture first = Settled();
    ASSERT_TRUE(CloseTo(first.At(kPlateX, kPlateY), PlateColour(before)));

    const float after = before < 0.5f ? 0.9f : 0.1f;
    effect->Plugin().setParameter(3, after);
    const Picture changed = Settled();
    EXPECT_TRUE(changed.SameIn(first, 100, 140, 160, 170)) << "the plate waits for a label redraw";

    ASSERT_TRUE(MovePointerTo(display->Get(), kRedrawX, kRedrawY));
    Xdotool({"click", "1"});
    ASSERT_TRUE(effect->IdleUntilLine(log, "redraw fire"));
    const Picture redrawn = Settled();
    EXPECT_TRUE(CloseTo(redrawn.At(kPlateX, kPlateY), PlateColour(effect->Plugin().getParameter(3))))
        << "0x" << std::hex << redrawn.At(kPlateX, kPlateY);
    EXPECT_FALSE(redrawn.SameIn(first, 100, 140, 160, 170));
    Save(redrawn, "label-redrawn");
}

// The status line's rows, from the strip's bottom to its top.
struct StatusRows {
    int bottom = 1, top = 16;
};

TEST_F(EditorDrawing, TheStatusLineNamesTheHoveredAndThenTheEditedParameter) {
    Open();
    const StatusRows rows;
    const Picture none = HoveringAt(395, 60);
    const Picture mix = Hovering(kKnobX, kKnobY, "knob MouseEntered");
    // Names end at x0 + 140, values start at x0 + 150.
    const int nameLeft = kStatusX0, nameRight = kStatusX0 + 141;
    EXPECT_FALSE(mix.SameIn(none, nameLeft, rows.bottom, nameRight, rows.top)) << "the knob's name";
    EXPECT_FALSE(mix.SameIn(none, kStatusX0 + 150, rows.bottom, 400, rows.top)) << "its value";

    const Picture other = HoveringAt(kCrossX, kCrossY);
    EXPECT_FALSE(other.SameIn(mix, nameLeft, rows.bottom, nameRight, rows.top)) << "another name";

    // A press on it opens an edit gesture on the knob's parameter: that one is shown.
    Xdotool({"mousedown", "1"});
    ASSERT_TRUE(effect->IdleUntilLine(log, "host beginEdit 0"));
    const Picture editing = Settled();
    EXPECT_TRUE(editing.SameIn(mix, nameLeft, rows.bottom, 400, rows.top))
        << "the edited parameter, not the hovered one";
    Xdotool({"mouseup", "1"});
    ASSERT_TRUE(effect->IdleUntilLine(log, "host endEdit 0"));
    const Picture released = Settled();
    EXPECT_TRUE(released.SameIn(other, nameLeft, rows.bottom, 400, rows.top));
    Save(editing, "status-editing");
}

TEST_F(EditorDrawing, WithoutTheBannerTheStatusLineStartsAt25) {
    for (const bool banner : {true, false}) {
        if (!banner) setenv("SORAVEL_GUI_TEST_NO_BANNER", "1", 1);
        Open();
        const StatusRows rows;
        const Picture none = HoveringAt(395, 60);
        const Picture mix = Hovering(kKnobX, kKnobY, "knob MouseEntered");
        const uint32_t strip = none.At(22, 8);
        const int bannerText = none.CountOtherThan(strip, 60, rows.bottom, 200, rows.top);
        // With x0 = 25 the name ends at 165 and the value starts at 175, its unit at 215;
        // with x0 = 215 the value starts at 365.
        const bool nameAt25 = !mix.SameIn(none, 25, rows.bottom, 166, rows.top);
        const bool valueAt365 = !mix.SameIn(none, 260, rows.bottom, 400, rows.top);
        if (banner) {
            EXPECT_GT(bannerText, 50) << "the banner";
            EXPECT_FALSE(nameAt25);
            EXPECT_TRUE(valueAt365);
        } else {
            EXPECT_EQ(bannerText, 0) << "no banner";
            EXPECT_TRUE(nameAt25);
            EXPECT_FALSE(valueAt365);
        }
        Save(mix, banner ? "banner-on" : "banner-off");
        effect->Close();
        effect.reset();
    }
}

// The tooltip's text for the edge controls' parameter, and its width in the main font.
float TooltipWidth(FixtureEffect& effect) {
    Wz::Font font(kMainFont, 10);
    std::string text = std::string(astParamInfos[2].name) + " " + effect.Plugin().parameterDisplay(2);
    const std::string label = effect.Plugin().parameterLabel(2);
    if (!label.empty()) text += " " + label;
    return font.GetStringWidth(text.c_str());
}

TEST_F(EditorDrawing, TheTooltipFollowsItsPreferenceAndStaysInsideTheWindow) {
    // The quad is 5 pixels wider than the text on either side; its top rows hold no text.
    const int row = kEdgeY + 14;
    {
        Open();  // the preference is off
        const Picture none = HoveringAt(200, kEdgeY);
        const Picture left = HoveringAt(kLeftEdgeX, kEdgeY);
        EXPECT_TRUE(left.SameIn(none, 0, kEdgeY - 5, 400, kEdgeY + 20)) << "no tooltip";
        effect->Close();
        effect.reset();
    }
    SetPrefInt(kPrefEnableFloatingTooltip, 1);
    Open();
    const int width = int(std::lround(TooltipWidth(*effect)));
    const Picture none = HoveringAt(200, kEdgeY);
    EXPECT_EQ(none.CountOtherThan(kBlack, 0, row, 400, row + 1), 0);
    const Picture left = HoveringAt(kLeftEdgeX, kEdgeY);
    // Clamped to start at x = 5: the quad covers 0 .. width + 10.
    EXPECT_NE(left.At(0, row), kBlack);
    EXPECT_NE(left.At(width + 10 - 2, row), kBlack) << width;
    EXPECT_EQ(left.At(width + 10 + 2, row), kBlack) << width;
    const Picture right = HoveringAt(kRightEdgeX, kEdgeY);
    // Clamped to end 5 pixels before the edge: the quad covers 400 - width - 10 .. 400.
    EXPECT_NE(right.At(399, row), kBlack);
    EXPECT_NE(right.At(400 - width - 10 + 2, row), kBlack) << width;
    EXPECT_EQ(right.At(400 - width - 10 - 2, row), kBlack) << width;
    Save(left, "tooltip-left");
    Save(right, "tooltip-right");
}

TEST_F(EditorDrawing, AHiddenStaticTextEntryIsNotDrawnUntilShown) {
    Open();
    const Picture hidden = Settled();
    EXPECT_GT(hidden.CountOtherThan(kBlack, 105, 33, 200, 46), 20) << "\"static one\" shows";
    EXPECT_EQ(hidden.CountOtherThan(kBlack, 105, 18, 200, 31), 0) << "\"static two\" is hidden";
    ASSERT_TRUE(MovePointerTo(display->Get(), kToggleX, kToggleY));
    Xdotool({"click", "1"});
    ASSERT_TRUE(effect->IdleUntilLine(log, "toggle fire"));
    const Picture shown = Settled();
    EXPECT_GT(shown.CountOtherThan(kBlack, 105, 18, 200, 31), 20) << "shown without a rebuild";
    EXPECT_TRUE(shown.SameIn(hidden, 105, 33, 200, 46));
    Xdotool({"click", "1"});
    ASSERT_TRUE(effect->IdleUntil(log, [](const auto& l) { return Matching(l, "toggle fire").size() == 2; }));
    EXPECT_TRUE(Settled().SameIn(hidden, 105, 18, 200, 31));
    Save(shown, "static-shown");
}

TEST_F(EditorDrawing, TextStartsOnTheWholePixelLeftOfItsPosition) {
    Open();
    const Picture picture = Settled();
    // "Ag" at x = 110.7 (y 280), 110.0 (y 265) and 111.0 (y 250).
    auto sameRows = [&](int yA, int yB) {
        for (int dy = -5; dy < 12; ++dy)
            for (int x = 100; x < 140; ++x)
                if (picture.At(x, yA + dy) != picture.At(x, yB + dy)) return false;
        return true;
    };
    EXPECT_GT(picture.CountOtherThan(kBlack, 100, 275, 140, 292), 20) << "the text is there";
    EXPECT_TRUE(sameRows(280, 265)) << "10.7 draws as 10";
    EXPECT_FALSE(sameRows(265, 250)) << "11 draws one pixel on";
    Save(picture, "fractional");
}

void WritePng(const std::string& path, int width, int height, uint32_t rgb) {
    std::vector<unsigned char> pixels;
    for (int i = 0; i < width * height; ++i)
        for (int shift : {16, 8, 0, -1}) pixels.push_back(shift < 0 ? 255 : (rgb >> shift) & 0xFF);
    ASSERT_TRUE(stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4));
}

TEST_F(EditorDrawing, TexturesMustBeAPowerOfTwoImagesTheGLTakes) {
    testsupport::TempDir images;
    setenv("SORAVEL_GUI_TEST_IMAGES", images.path().c_str(), 1);
    const uint32_t colour = 0x20A0E0;
    WritePng(images.path() + "/even.png", 128, 64, colour);
    const std::string odd = images.path() + "/odd.png";
    const struct {
        int width, height;  // 0: no image at all
        const char* content;
        const char* message;
    } cases[] = {{100, 64, nullptr, "ERROR: texture odd.png not power of 2 sized\n"},
                 {65536, 1, nullptr, "ERROR: texture odd.png larger than the GL's"},
                 {0, 0, "not an image", "ERROR: texture odd.png is no image this editor reads"},
                 {0, 0, nullptr, "ERROR: can't find URL for odd.png\n"}};
    for (const auto& c : cases) {
        std::remove(odd.c_str());
        if (c.width) WritePng(odd, c.width, c.height, colour);
        if (c.content) images.write("odd.png", c.content);
        testing::internal::CaptureStdout();
        Open();
        // The second texture is asked to load in every frame.
        Picture picture = Settled();
        for (int i = 0; i < 3; ++i) picture = Settled();
        effect->Close();
        effect.reset();
        const std::string out = testing::internal::GetCapturedStdout();
        Save(picture, "textures");
        EXPECT_EQ(picture.At(266, 258), colour) << "128 x 64 loads: 0x" << std::hex << picture.At(266, 258);
        EXPECT_EQ(picture.At(306, 258), kBlack) << c.message;
        const size_t first = out.find(c.message);
        EXPECT_NE(first, std::string::npos) << out;
        EXPECT_EQ(out.find(c.message, first + 1), std::string::npos) << "not tried again: " << out;
    }
}

TEST_F(EditorDrawing, WithoutItsFontsTheEditorDrawsNoText) {
    testsupport::TempDir empty;
    setenv("SORAVEL_SYSTEM_DATA", empty.path().c_str(), 1);  // no fonts folder anywhere
    Open();
    const Picture picture = Hovering(kKnobX, kKnobY, "knob MouseEntered");
    setenv("SORAVEL_SYSTEM_DATA", env.systemData().c_str(), 1);
    // No status line, banner, static text or labels (without a label font no element draws
    // into the label layer); frames are drawn all the same.
    EXPECT_EQ(picture.CountOtherThan(kBlack, 0, 0, 400, 300), 0);
    EXPECT_GE(FramesOf(display->Get(), editor).finished, 1);
}

}  // namespace
