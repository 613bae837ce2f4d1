// An element with a box of its own that the mouse hits; the parameter value conversions of
// every parameter-bound control.
#pragma once

#include "gui/Bounds.h"
#include "gui/UIElement.h"

class CAAUParameter;

namespace Wz {

class ControlBase : public UIElement {
public:
    explicit ControlBase(Manager* manager) : UIElement(manager) {}

    /// Folds m_bounds in.
    void ExtendBounds(Bounds& box) const override;
    /// The control itself when p lies in m_bounds, all four edges included, whether or not the
    /// control is visible.
    UIElement* HitTest(const Point& p) override;

    /// Any thread: the parameter's current value as 0..1.
    static float NormalisedFromParam(const CAAUParameter& parameter);
    /// Rounds the value that n stands for to the nearest whole value, snaps n to match and
    /// answers the whole value. A parameter whose range is empty answers its minimum, n 0.
    static float GetNormalisedAsIntegerValued(const CAAUParameter& parameter, float& n);
    /// Interface thread: writes the value n stands for through the descriptor (to the effect
    /// and the host); an integer-valued control writes a whole value and snaps n.
    void SetParamFromNormalised(const CAAUParameter& parameter, float& n) const;

    const Bounds& GetBounds() const { return m_bounds; }
    bool IsIntegerValued() const { return m_integerValued; }

protected:
    Bounds m_bounds;  // in the parent's coordinates; empty until the derived constructor sets it
    bool m_integerValued = false;
};

}  // namespace Wz
