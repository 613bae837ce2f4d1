/*
 * Turns presses and vertical drags into parameter changes and draws the value as a pointer. A
 * press records the position and the normalised value, and each later drag is worked out from that
 * start rather than from the previous report.
 */
#include "gui/Knob.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "gui/Shapes.h"
#include "platform/x11/PlatformEvent.h"

namespace Wz {

namespace {
// Half the pointer's sweep: 135 degrees either side of straight up.
constexpr float kHalfSweep = 2.3561926f;
}  // namespace

Knob::Knob(Manager* manager, int parameterIndex, float x, float y, float size)
    : Control(manager, parameterIndex) {
    m_bounds = Bounds(x, y, x + size, y + size);
}

void Knob::MouseDown(const Point& p, uint32_t modifiers) {
    const AudioUnitParameterInfo& info = m_param.ParamInfo();
    if (modifiers & kModifierCommand) {
        SetParamValue(info.defaultValue);
    } else if (m_integerValued && info.minValue == 0 && info.maxValue == 1) {
        SetParamValue(1 - m_param.GetValue());
    }
    m_dragStartX = p.x;
    m_dragStartY = p.y;
    // Read after the reset or toggle above, so that a drag goes on from the new value.
    m_dragStartValue = GetValue();
    Control::MouseDown(p, modifiers);
}

void Knob::MouseDrag(const Point& p, uint32_t modifiers) {
    // The rate applies to the whole distance since the press: 40 pixels up from 0.5 give 0.7, or
    // 0.52 with shift. Changing it without a new MouseDown would make the value jump.
    const float rate = (modifiers & kModifierShift) ? m_fineSensitivity : m_sensitivity;
    SetDraggedValue(std::clamp(m_dragStartValue + (p.y - m_dragStartY) * rate, 0.0f, 1.0f), modifiers);
}

void Knob::Render() const {
    glColor3f(0, 1, 0);
    DrawOutline(m_bounds);
    // Value 0 gives -135 degrees, 0.5 straight up and 1 gives +135; sine for x and cosine for y
    // measure the angle clockwise from the top.
    const float a = (2 * GetValue() - 1) * kHalfSweep;
    const float cx = 0.5f * (m_bounds.m_min.x + m_bounds.m_max.x);
    const float cy = 0.5f * (m_bounds.m_min.y + m_bounds.m_max.y);
    glColor3f(1, 1, 0);
    glBegin(GL_LINES);
    glVertex2f(cx, cy);
    glVertex2f(cx + std::sin(a) * 0.5f * GetWidth(), cy + std::cos(a) * 0.5f * GetHeight());
    glEnd();
}

}  // namespace Wz
