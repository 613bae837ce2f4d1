/*
 * Ties mouse gestures and parameter changes to one parameter through the manager. Pressing and
 * releasing bracket an edit, while changes coming back refresh the normalised value that the
 * render task reads.
 */
#include "gui/Control.h"

#include "gui/Manager.h"
#include "platform/x11/PlatformEvent.h"

namespace Wz {

Control::Control(Manager* manager, int parameterIndex)
    : ControlBase(manager), m_param(manager->GetParam(parameterIndex)) {
    manager->AddToListener(this, m_param);
    // These units take whole values only, so SetParamFromNormalised rounds what is written for
    // them.
    switch (m_param.mParamInfo.unit) {
        case kAudioUnitParameterUnit_Indexed:
        case kAudioUnitParameterUnit_Boolean:
        case kAudioUnitParameterUnit_MIDINoteNumber:
        case kAudioUnitParameterUnit_Beats:
            m_integerValued = true;
            break;
        default:
            break;
    }
}

void Control::MouseDown(const Point&, uint32_t) { m_manager->SetEditingParam(ParameterID()); }

void Control::MouseUp(const Point&, uint32_t) { m_manager->UnsetEditingParam(ParameterID()); }

void Control::MouseEntered() { m_manager->SetMouseOverParam(ParameterID(), this); }

void Control::MouseExited() {
    // An exit that arrives after another parameter's control was entered must not clear that newer
    // hover.
    if (m_manager->GetMouseOverParam() == ParameterID()) m_manager->SetMouseOverParam(-1, this);
}

void Control::ParameterChange(const AudioUnitParameter&, float) {
    m_value.store(NormalisedFromParam(m_param), std::memory_order_relaxed);
}

void Control::SetParamValue(float native) {
    m_param.SetValue(nullptr, nullptr, native);
    // Read back rather than computed from native, so the control shows what the effect kept.
    m_value = NormalisedFromParam(m_param);
}

void Control::SetDraggedValue(float normalised, uint32_t modifiers) {
    // Snapped before the store, so the shown position and the written value agree.
    if (modifiers & kModifierOption) GetNormalisedAsIntegerValued(m_param, normalised);
    m_value = normalised;
    SetParamFromNormalised(m_param, normalised);
}

void Control::CreateTrackingRegions() { m_manager->CreateTrackingRegion(this, nullptr); }

}  // namespace Wz
