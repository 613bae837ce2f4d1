#include "gui/MultiControl.h"

#include <algorithm>

#include "gui/Manager.h"

namespace Wz {

MultiControl::MultiControl(Manager* manager, int firstParameterIndex, int count)
    : ControlBase(manager),
      m_params(new CAAUParameter[size_t(std::max(count, 0))]),
      m_values(new std::atomic<float>[size_t(std::max(count, 0))]),
      m_count(std::max(count, 0)) {
    for (int i = 0; i < m_count; ++i) {
        m_params[size_t(i)] = manager->GetParam(firstParameterIndex + i);
        m_values[size_t(i)].store(0, std::memory_order_relaxed);
        manager->AddToListener(this, m_params[size_t(i)]);
    }
    // Only the first parameter's unit counts, unlike a Control's four units.
    m_integerValued = m_count > 0 && m_params[0].mParamInfo.unit == kAudioUnitParameterUnit_Indexed;
}

void MultiControl::ParameterChange(const AudioUnitParameter& parameter, float value) {
    // Notified only for its own parameters, so the index is in range.
    const long index = long(parameter.mParameterID) - long(m_params[0].GetParameterID());
    m_values[size_t(index)].store(m_params[size_t(index)].ToLinear(value),
                                  std::memory_order_relaxed);
}

}  // namespace Wz
