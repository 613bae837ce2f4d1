// A linear control, vertical or horizontal: a press jumps to the pointer, a shift drag moves
// finely from the press point, command-click resets to the default and command-drag does
// nothing, option snaps to whole values. Drawn here as an outline with a point at the value;
// textured sliders replace the drawing and keep the feel.
#pragma once

#include "gui/Control.h"

namespace Wz {

class Slider : public Control {
public:
    enum Orientation { Vertical = 0, Horizontal = 1 };

    /// Interface thread: a box of width × height at (x, y) of the parent.
    Slider(Manager* manager, int parameterIndex, float x, float y, float width, float height,
           Orientation orientation);

    /// Render task, in the parent's coordinates.
    void Render() const override;
    /// Interface thread.
    void MouseDown(const Point& p, uint32_t modifiers) override;
    /// A slider without length along its axis has no position to jump to: only a shift drag
    /// moves it.
    void MouseDrag(const Point& p, uint32_t modifiers) override;
    bool RestartsGestureOnModifierChange() const override { return true; }

    Orientation GetOrientation() const { return m_orientation; }

protected:
    Orientation m_orientation;
    float m_dragStartX = 0;
    float m_dragStartY = 0;
    float m_dragStartValue = 0;
};

}  // namespace Wz
