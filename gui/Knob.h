// A rotary control: dragged vertically, 200 pixels upwards span the whole range (2000 with
// shift); command-click resets to the default, a click toggles a switch-like knob (whole
// values 0 and 1), option snaps to whole values. Drawn here as an outline with a pointer;
// textured knobs replace the drawing and keep the feel.
#pragma once

#include "gui/Control.h"

namespace Wz {

class Knob : public Control {
public:
    /// Interface thread: a square box of size × size at (x, y) of the parent.
    Knob(Manager* manager, int parameterIndex, float x, float y, float size);

    /// Render task, in the parent's coordinates.
    void Render() const override;
    /// Interface thread.
    void MouseDown(const Point& p, uint32_t modifiers) override;
    void MouseDrag(const Point& p, uint32_t modifiers) override;
    /// A press and release of shift mid-drag goes on from the current value at the new rate.
    bool RestartsGestureOnModifierChange() const override { return true; }

protected:
    float m_dragStartX = 0;
    float m_dragStartY = 0;
    float m_dragStartValue = 0;
    float m_sensitivity = 0.005f;       // normalised units per pixel
    float m_fineSensitivity = 0.0005f;  // with shift
};

}  // namespace Wz
