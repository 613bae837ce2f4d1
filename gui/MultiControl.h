// A control bound to a run of consecutive parameters, following the changes of each.
#pragma once

#include <atomic>
#include <memory>

#include "adaptor/CAAUParameter.h"
#include "gui/ControlBase.h"

namespace Wz {

class MultiControl : public ControlBase {
public:
    /// Interface thread. Parameters first .. first + count - 1; one the effect does not have
    /// gets an empty descriptor that no change reaches.
    MultiControl(Manager* manager, int firstParameterIndex, int count);

    /// The entry of the changed parameter takes its new value, normalised.
    void ParameterChange(const AudioUnitParameter& parameter, float value) override;

    int GetCount() const { return m_count; }
    const CAAUParameter& GetParam(int index) const { return m_params[size_t(index)]; }
    /// Interface thread writes, the render task reads.
    float GetValue(int index) const { return m_values[size_t(index)].load(std::memory_order_relaxed); }

protected:
    std::unique_ptr<CAAUParameter[]> m_params;
    std::unique_ptr<std::atomic<float>[]> m_values;  // normalised 0..1
    int m_count;
};

}  // namespace Wz
