/*
 * Ties a knob control to one record of a textured renderer, addressed by the index that Add gave
 * out in the constructor. Value changes, layout and visibility are passed on to that record, and
 * the only drawing done here is the label.
 */
#include "gui/PlimKnob.h"

#include <GL/glew.h>

#include "gui/Bounds.h"
#include "gui/Font.h"
#include "gui/TexturedKnobRenderer.h"

namespace Wz {

namespace {
// Half the sweep: the image turns -135 degrees at 0 and +135 at 1.
constexpr float kHalfSweep = 2.356194490192345f;
// With a label the knob's box grows this much at the top; the image moves up half of it.
constexpr float kLabelHeadroom = 5;
}  // namespace

PlimKnob::PlimKnob(Manager* manager, TexturedKnobRenderer* renderer, int parameterIndex,
                   const char* label, float x, float y, float size)
    : Knob(manager, parameterIndex, x, y, size), m_renderer(renderer), m_index(renderer->Add()),
      m_label(label ? label : "") {
    // Angle 0 is where the image stands for a value of 0.5; ParameterChange sets the angle that
    // belongs to the value.
    m_renderer->SetAngle(m_index, 0);
    m_renderer->SetVisible(m_index, true);
    if (m_param.mParamInfo.unit == kAudioUnitParameterUnit_RelativeSemiTones) m_integerValued = true;
}

void PlimKnob::ExtendBounds(Bounds& box) const {
    Bounds own = m_bounds;
    if (!m_label.empty()) own.m_max.y += kLabelHeadroom;
    box.Expand(own);
}

void PlimKnob::ParameterChange(const AudioUnitParameter& parameter, float value) {
    Knob::ParameterChange(parameter, value);
    // Maps 0..1 to -1..1, then to radians: 0.75 gives 0.5 * 2.356 = 1.178, or 67.5 degrees.
    m_renderer->SetAngle(m_index, (2 * GetValue() - 1) * kHalfSweep);
}

void PlimKnob::FinalPosition() {
    Bounds world;
    GetWorldBounds(world);
    const float cx = 0.5f * (world.m_min.x + world.m_max.x);
    float cy = 0.5f * (world.m_min.y + world.m_max.y);
    if (!m_label.empty()) cy += 0.5f * kLabelHeadroom;
    // The size passed is half the box's width; its height plays no part.
    m_renderer->SetPosition(m_index, cx, cy, world.m_max.x - cx);
}

void PlimKnob::DrawLabel(const Font* font) const {
    if (m_label.empty() || !font) return;
    Bounds world;
    GetWorldBounds(world);
    const float cx = 0.5f * (world.m_min.x + world.m_max.x);
    const float cy = 0.5f * (world.m_min.y + world.m_max.y);
    const float halfHeight = 0.5f * (world.m_max.y - world.m_min.y);
    glColor3f(0.52f, 0.55f, 0.5f);
    // The text starts a quarter of the box's height and half a line below the centre: with a box
    // 40 high centred on y = 100 and a line height of 12, 100 - 10 - 6 = 84.
    font->Draw(m_label.c_str(), cx - 0.5f * font->GetStringWidth(m_label.c_str()),
               cy - 0.5f * halfHeight - 0.5f * font->LineHeight());
}

void PlimKnob::SetVisible(bool visible) {
    Knob::SetVisible(visible);
    m_renderer->SetVisible(m_index, visible);
}

}  // namespace Wz
