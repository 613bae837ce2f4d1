/*
 * Hit-tests a control's box and converts between parameter values and the 0..1 positions controls
 * work in.
 */
#include "gui/ControlBase.h"

#include <cmath>

#include "adaptor/CAAUParameter.h"

namespace Wz {

void ControlBase::ExtendBounds(Bounds& box) const { box.Expand(m_bounds); }

UIElement* ControlBase::HitTest(const Point& p) {
    // An empty box has its minimum above its maximum, so no point hits it.
    const bool inside = p.x >= m_bounds.m_min.x && p.x <= m_bounds.m_max.x &&
                        p.y >= m_bounds.m_min.y && p.y <= m_bounds.m_max.y;
    return inside ? this : nullptr;
}

float ControlBase::NormalisedFromParam(const CAAUParameter& parameter) {
    return parameter.ToLinear(parameter.GetValue());
}

float ControlBase::GetNormalisedAsIntegerValued(const CAAUParameter& parameter, float& n) {
    const float min = parameter.mParamInfo.minValue;
    const float max = parameter.mParamInfo.maxValue;
    if (!(max != min)) {  // the snap would divide by zero
        n = 0;
        return min;
    }
    // Adding 0.5 before floor rounds to nearest: for a range of 0 to 4, n = 0.6 gives 2.4, then 2,
    // and n snaps to 0.5.
    const float v = std::floor((max - min) * n + min + 0.5f);
    n = (v - min) / (max - min);
    return v;
}

void ControlBase::SetParamFromNormalised(const CAAUParameter& parameter, float& n) const {
    // Only the integer branch changes the caller's n.
    const float value = m_integerValued ? GetNormalisedAsIntegerValued(parameter, n)
                                        : parameter.FromLinear(n);
    parameter.SetValue(nullptr, nullptr, value);
}

}  // namespace Wz
