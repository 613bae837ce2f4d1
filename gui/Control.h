// A control bound to one parameter: it holds a copy of the parameter's descriptor, follows
// the parameter's changes (as a listener of the manager) and opens the host's edit gesture
// while the mouse is pressed on it.
#pragma once

#include <atomic>

#include "adaptor/CAAUParameter.h"
#include "gui/ControlBase.h"

namespace Wz {

class Control : public ControlBase {
public:
    /// Interface thread. An index the effect does not have gives an empty descriptor that no
    /// change reaches.
    Control(Manager* manager, int parameterIndex);

    void MouseDown(const Point& p, uint32_t modifiers) override;
    void MouseUp(const Point& p, uint32_t modifiers) override;
    void MouseEntered() override;
    void MouseExited() override;
    /// The value is read back from the effect; the argument is not used.
    void ParameterChange(const AudioUnitParameter& parameter, float value) override;
    void CreateTrackingRegions() override;

    const CAAUParameter& GetParam() const { return m_param; }
    /// Interface thread writes, the render task reads.
    float GetValue() const { return m_value.load(std::memory_order_relaxed); }

protected:
    int ParameterID() const { return int(m_param.GetParameterID()); }
    /// Interface thread: writes a value in the parameter's own units and shows what the
    /// effect then holds.
    void SetParamValue(float native);
    /// Interface thread: a dragged position (0..1) becomes the value; option snaps it to the
    /// nearest whole value of the parameter, whatever its unit.
    void SetDraggedValue(float normalised, uint32_t modifiers);

    CAAUParameter m_param;
    std::atomic<float> m_value{0};  // normalised 0..1
};

}  // namespace Wz
