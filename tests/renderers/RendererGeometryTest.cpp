// The renderers' vertex arrays as the render task builds them, without an X server or GL (the
// images are not loaded, so texture coordinates come out in texels, and no program is built):
// the knob turned clockwise with its normal carrying the turn, a value change rewriting its
// own four vertices only, the labelled knob's placement, the thumb's mirrored mapping and
// corner normals, no array without thumbs; and which knobs take whole values.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "adaptor/AudioUnitTypes.h"
#include "gui/Manager.h"
#include "gui/ManagerEditor.h"
#include "gui/PlimKnob.h"
#include "gui/TexturedKnobRenderer.h"
#include "gui/TexturedSlider.h"
#include "gui/TexturedSliderRenderer.h"
#include "support/FakeEffect.h"
#include "support/TestSupport.h"

namespace {

const ParamInfo kParams[kNumParams] = {
    {"Generic", kAudioUnitParameterUnit_Generic, 0, 1, 0.5f},
    {"Semitones", kAudioUnitParameterUnit_RelativeSemiTones, -12, 12, 0},
    {"Indexed", kAudioUnitParameterUnit_Indexed, 0, 4, 0},
    {"Cents", kAudioUnitParameterUnit_Cents, -100, 100, 0},
    {"P4", kAudioUnitParameterUnit_Generic, 0, 1, 0}, {"P5", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    {"P6", kAudioUnitParameterUnit_Generic, 0, 1, 0}, {"P7", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    {"P8", kAudioUnitParameterUnit_Generic, 0, 1, 0}, {"P9", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    {"P10", kAudioUnitParameterUnit_Generic, 0, 1, 0}, {"P11", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    {"P12", kAudioUnitParameterUnit_Generic, 0, 1, 0}, {"P13", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    {"P14", kAudioUnitParameterUnit_Generic, 0, 1, 0}, {"P15", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    {"P16", kAudioUnitParameterUnit_Generic, 0, 1, 0}, {"P17", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    {"P18", kAudioUnitParameterUnit_Generic, 0, 1, 0},
};

class NoEditor : public Wz::ManagerEditor {
public:
    using ManagerEditor::ManagerEditor;

protected:
    std::unique_ptr<Wz::Manager> CreateManager() override { return nullptr; }
};

class RendererGeometry : public ::testing::Test {
protected:
    testsupport::IsolatedEnvironment env;
    testsupport::FakeEffect effect{nullptr, 1, kParams};
    NoEditor editor{&effect};
    Wz::Manager manager{&editor, kNumParams};
};

// Vertex j of quad i: s, t, nx, ny, nz, x, y, z.
const float* Vertex(const std::vector<float>& vertices, size_t quad, size_t j) {
    return &vertices[quad * Wz::TexturedQuadRenderer::kFloatsPerQuad + j * Wz::TexturedQuadRenderer::kFloatsPerVertex];
}

TEST_F(RendererGeometry, AKnobQuadTurnsClockwiseAndItsNormalCarriesTheTurn) {
    Wz::TexturedKnobRenderer knobs(&manager, nullptr, nullptr, 10, 20, 64);
    for (int i = 0; i < 3; ++i) knobs.SetPosition(knobs.Add(), 100 + 50 * float(i), 80, 20);
    const float a = 0.5f;
    knobs.SetAngle(1, a);
    knobs.InitialiseRendering();
    const std::vector<float>& v = knobs.GetVertices();
    ASSERT_EQ(v.size(), 3 * Wz::TexturedQuadRenderer::kFloatsPerQuad);
    // Corner 0 is the upper right one (1, 1): texture at the region's right and top.
    EXPECT_FLOAT_EQ(Vertex(v, 0, 0)[0], 74);
    EXPECT_FLOAT_EQ(Vertex(v, 0, 0)[1], 20);
    EXPECT_FLOAT_EQ(Vertex(v, 0, 2)[0], 10) << "corner 2 is the lower left one";
    EXPECT_FLOAT_EQ(Vertex(v, 0, 2)[1], 84);
    // Knob 1 turned by a: the upper-right corner moves clockwise round (150, 80).
    const float* corner = Vertex(v, 1, 0);
    const float c = std::cos(a), s = std::sin(a);
    EXPECT_NEAR(corner[5], 150 + 20 * (c + s), 1e-4);
    EXPECT_NEAR(corner[6], 80 + 20 * (c - s), 1e-4);
    EXPECT_NEAR(corner[2], c, 1e-6);
    EXPECT_NEAR(corner[3], s, 1e-6);
    EXPECT_FLOAT_EQ(corner[4], 0);
    EXPECT_FLOAT_EQ(Vertex(v, 0, 0)[5], 120) << "an unturned knob";
    EXPECT_FLOAT_EQ(Vertex(v, 0, 0)[6], 100);

    const std::vector<float> before = v;
    knobs.SetAngle(2, -1.0f);
    knobs.SetAngle(7, 1.0f);  // never given out: nothing
    knobs.Update();
    for (size_t i = 0; i < v.size(); ++i) {
        const bool ownQuad = i / Wz::TexturedQuadRenderer::kFloatsPerQuad == 2;
        if (!ownQuad) {
            EXPECT_EQ(v[i], before[i]) << "float " << i;
        }
    }
    EXPECT_NE(Vertex(v, 2, 0)[5], Vertex(before, 2, 0)[5]);
}

TEST_F(RendererGeometry, APlimKnobWithALabelSitsFivePixelsAboveItsBoxCentre) {
    Wz::TexturedKnobRenderer knobs(&manager, nullptr, nullptr, 0, 0, 64);
    // The manager owns its elements.
    auto* plain = new Wz::PlimKnob(&manager, &knobs, 0, "", 10, 20, 40);
    auto* labelled = new Wz::PlimKnob(&manager, &knobs, 0, "Depth", 100, 20, 40);
    Wz::Bounds box;
    labelled->ExtendBounds(box);
    EXPECT_FLOAT_EQ(box.m_max.y, 65) << "5 pixels higher with a label";
    plain->FinalPosition();
    labelled->FinalPosition();
    knobs.InitialiseRendering();
    const std::vector<float>& v = knobs.GetVertices();
    // The lower-left corner (2) of each: centre minus the half size.
    EXPECT_FLOAT_EQ(Vertex(v, 0, 2)[5], 10);
    EXPECT_FLOAT_EQ(Vertex(v, 0, 2)[6], 20);
    EXPECT_FLOAT_EQ(Vertex(v, 1, 2)[5], 100);
    EXPECT_FLOAT_EQ(Vertex(v, 1, 2)[6], 25) << "the image's centre at 45, its box's at 40";
}

TEST_F(RendererGeometry, RelativeSemitonesTakeWholeValuesAsTheStandardUnitsDo) {
    Wz::TexturedKnobRenderer knobs(&manager, nullptr, nullptr, 0, 0, 64);
    const struct {
        int parameter;
        bool whole;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}};
    for (const auto& c : cases) {
        const auto* knob = new Wz::PlimKnob(&manager, &knobs, c.parameter, "", 0, 0, 20);
        EXPECT_EQ(knob->IsIntegerValued(), c.whole) << kParams[c.parameter].name;
    }
}

TEST_F(RendererGeometry, AThumbIsMirroredTopToBottomWithItsNormalsTiltedToTheCorners) {
    Wz::TexturedSliderRenderer none(&manager, nullptr, nullptr);
    none.InitialiseRendering();
    EXPECT_TRUE(none.GetVertices().empty()) << "no thumbs, no array";
    none.Render2d();
    EXPECT_TRUE(none.GetLastRuns().empty());

    Wz::TexturedSliderRenderer thumbs(&manager, nullptr, nullptr);
    auto* slider = new Wz::TexturedSlider(&manager, &thumbs, 16, 8, 16, 8, 0, 200, 150, 20, 100, Wz::Slider::Vertical);
    slider->FinalPosition();
    thumbs.InitialiseRendering();
    const std::vector<float>& v = thumbs.GetVertices();
    ASSERT_EQ(v.size(), Wz::TexturedQuadRenderer::kFloatsPerQuad);
    const float value = slider->GetValue();
    // Corner 0, signs (1, 1): the upper right one shows the image's lower right texel.
    const float* upperRight = Vertex(v, 0, 0);
    EXPECT_FLOAT_EQ(upperRight[0], 32);
    EXPECT_FLOAT_EQ(upperRight[1], 16) << "texture y grows with screen y";
    EXPECT_FLOAT_EQ(upperRight[2], 1);
    EXPECT_FLOAT_EQ(upperRight[3], -1);
    EXPECT_FLOAT_EQ(upperRight[5], 200 + 16);
    EXPECT_FLOAT_EQ(upperRight[6], 150 + 100 * value - 4 + 8) << "a quarter of the thumb's height below the value";
    const float* lowerLeft = Vertex(v, 0, 2);
    EXPECT_FLOAT_EQ(lowerLeft[0], 0);
    EXPECT_FLOAT_EQ(lowerLeft[1], 0);
    EXPECT_FLOAT_EQ(lowerLeft[2], -1);
    EXPECT_FLOAT_EQ(lowerLeft[3], 1);
}

}  // namespace
