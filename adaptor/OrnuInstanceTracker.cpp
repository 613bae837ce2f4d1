/*
 * Keeps the list of registered effect instances and lets a caller reach them by OSC index instead
 * of by pointer. Writers act on every match, while readers stop at the first in the order of
 * registration. The operations that take an index check their arguments before locking, then hold
 * the lock for the whole walk, so RemoveInstance cannot finish while an instance is in use. That
 * protects an instance only if it is removed before its own destruction begins.
 */
#include "adaptor/OrnuInstanceTracker.h"

#include <algorithm>
#include <mutex>
#include <type_traits>

#include "adaptor/OrnuAuBase.h"

std::vector<OrnuAuBase*> OrnuInstanceTracker::ms_instances;
Wz::CriticalRegion OrnuInstanceTracker::ms_criticalSection;

namespace {

constexpr int kOSCIndexParameter = 18;
// Taken from the array itself, so the range check follows its size.
constexpr int kNumGuiFlags = int(std::extent_v<decltype(DataToGui::guiBoolValues)>);

bool Matches(const OrnuAuBase* instance, int oscIndex) {
    // Index 3 matches a stored 3.0 but not 3.2, and a stored NaN matches nothing.
    return instance->GetCurrentProgram()->GetParameter(kOSCIndexParameter) == float(oscIndex);
}

bool ValidParameter(int parameter) { return parameter >= 0 && parameter < kNumParams; }
bool ValidFlag(int flag) { return flag >= 0 && flag < kNumGuiFlags; }

}  // namespace

void OrnuInstanceTracker::AddInstance(OrnuAuBase* instance) {
    std::lock_guard<Wz::CriticalRegion> lock(ms_criticalSection);
    ms_instances.push_back(instance);
}

void OrnuInstanceTracker::RemoveInstance(OrnuAuBase* instance) {
    std::lock_guard<Wz::CriticalRegion> lock(ms_criticalSection);
    std::erase(ms_instances, instance);
}

bool OrnuInstanceTracker::SetParameterOnAllByOSCIndex(int oscIndex, int parameter, float value) {
    // Refused before any instance is looked at, so that a refusal does not depend on who
    // happens to match.
    if (!ValidParameter(parameter) || !OrnuAuBase::Accepts(ParameterSource::Tracker, value))
        return false;
    std::lock_guard<Wz::CriticalRegion> lock(ms_criticalSection);
    // Each instance is tested once, just before its own change, so writing parameter 18 itself
    // works: setting it to 5 for index 3 moves every instance that held 3.
    for (OrnuAuBase* instance : ms_instances)
        if (Matches(instance, oscIndex))
            instance->ChangeParameter(parameter, value, ParameterSource::Tracker);
    // True means the arguments were accepted, even if no instance matched.
    return true;
}

float OrnuInstanceTracker::GetParameterFromAllByOSCIndex(int oscIndex, int parameter) {
    if (!ValidParameter(parameter)) return 0;
    std::lock_guard<Wz::CriticalRegion> lock(ms_criticalSection);
    for (OrnuAuBase* instance : ms_instances)
        if (Matches(instance, oscIndex)) return instance->GetCurrentProgram()->GetParameter(parameter);
    // A caller cannot tell this from a match whose stored value is 0.
    return 0;
}

void OrnuInstanceTracker::SetGUIBoolValueOnAllByOSCIndex(int oscIndex, int flag, int value) {
    if (!ValidFlag(flag)) return;
    std::lock_guard<Wz::CriticalRegion> lock(ms_criticalSection);
    // Relaxed order is enough because each flag stands alone and announces no other data. Negative
    // values count as set, so -4 stores 1.
    for (OrnuAuBase* instance : ms_instances)
        if (Matches(instance, oscIndex))
            instance->GetDataToGui()->guiBoolValues[flag].store(value != 0 ? 1 : 0,
                                                                 std::memory_order_relaxed);
}

int OrnuInstanceTracker::GetGUIBoolValueFromAllByOSCIndex(int oscIndex, int flag) {
    if (!ValidFlag(flag)) return 0;
    std::lock_guard<Wz::CriticalRegion> lock(ms_criticalSection);
    for (OrnuAuBase* instance : ms_instances)
        if (Matches(instance, oscIndex))
            return instance->GetDataToGui()->guiBoolValues[flag].load(std::memory_order_relaxed);
    return 0;
}
