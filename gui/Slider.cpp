/*
 * Turns pointer positions along one axis into a normalised value for SetDraggedValue. MouseDown
 * records the press point and the value there, from which shift drags measure, then runs MouseDrag
 * itself so that a plain press already moves the slider.
 */
#include "gui/Slider.h"

#include <GL/glew.h>

#include <algorithm>

#include "gui/Shapes.h"
#include "platform/x11/PlatformEvent.h"

namespace Wz {

namespace {
// Normalised units per pixel of a shift drag.
constexpr float kFineSensitivity = 0.0005f;
}  // namespace

Slider::Slider(Manager* manager, int parameterIndex, float x, float y, float width, float height,
               Orientation orientation)
    : Control(manager, parameterIndex), m_orientation(orientation) {
    m_bounds = Bounds(x, y, x + width, y + height);
}

void Slider::MouseDown(const Point& p, uint32_t modifiers) {
    // The reset comes before the start value is read, and MouseDrag returns at once while command
    // is held, so the press position does not override the default.
    if (modifiers & kModifierCommand) SetParamValue(m_param.ParamInfo().defaultValue);
    m_dragStartX = p.x;
    m_dragStartY = p.y;
    m_dragStartValue = GetValue();
    Control::MouseDown(p, modifiers);
    MouseDrag(p, modifiers);
}

void Slider::MouseDrag(const Point& p, uint32_t modifiers) {
    if (modifiers & kModifierCommand) return;
    const bool horizontal = m_orientation == Horizontal;
    float v;
    if (modifiers & kModifierShift) {
        // Independent of the slider's length: from 0.4, a move of 100 pixels gives 0.4 + 0.05 =
        // 0.45.
        v = m_dragStartValue + kFineSensitivity * (horizontal ? p.x - m_dragStartX : p.y - m_dragStartY);
    } else {
        Bounds world;
        GetWorldBounds(world);
        const float from = horizontal ? world.m_min.x : world.m_min.y;
        const float length = horizontal ? world.m_max.x - from : world.m_max.y - from;
        // Guards the division below; the negated test also catches a NaN length.
        if (!(length > 0)) return;
        v = ((horizontal ? p.x : p.y) - from) / length;
    }
    SetDraggedValue(std::clamp(v, 0.0f, 1.0f), modifiers);
}

void Slider::Render() const {
    glColor3f(0, 1, 0);
    DrawOutline(m_bounds);
    const Bounds& b = m_bounds;
    const float v = GetValue();
    glColor3f(1, 1, 0);
    glBegin(GL_POINTS);
    if (m_orientation == Horizontal)
        glVertex2f(b.m_min.x + (b.m_max.x - b.m_min.x) * v, 0.5f * (b.m_min.y + b.m_max.y));
    else
        glVertex2f(0.5f * (b.m_min.x + b.m_max.x), b.m_min.y + (b.m_max.y - b.m_min.y) * v);
    glEnd();
}

}  // namespace Wz
