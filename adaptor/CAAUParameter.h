// A parameter descriptor: the editor's controls read and write one parameter of one effect
// through it, in native units. A plain value that owns nothing; copy it freely.
#pragma once

#include "adaptor/AudioUnitTypes.h"

class OrnuAuBase;

class CAAUParameter : public AudioUnitParameter {
public:
    /// No owner, empty name, every number zero.
    CAAUParameter() = default;
    /// Name, unit, range and default from table row id; scope and element are not stored.
    /// An id outside the table gives an empty descriptor whose reads answer 0 and whose
    /// writes do nothing.
    CAAUParameter(OrnuAuBase* owner, long id, int scope, int element);

    /// Any thread: the owner's current program value.
    float GetValue() const;
    /// The editor's thread: the owner's ChangeParameter from the editor (stores the value
    /// into the current program, tells the owner's editor, then reports the change to the
    /// host as automation). The two pointers are kept for the Audio Unit API's shape and
    /// not used.
    void SetValue(void* listener, void* sender, float value) const;
    /// Any thread: a native value of the parameter as the host's 0..1 value, and back.
    float ToLinear(float native) const;
    float FromLinear(float normalised) const;

    const AudioUnitParameterInfo& ParamInfo() const { return mParamInfo; }
    uint32_t GetParameterID() const { return mParameterID; }
    OrnuAuBase* GetOwner() const { return mOwner; }
    const char* GetName() const { return mParamInfo.name; }

    AudioUnitParameterInfo mParamInfo;
    OrnuAuBase* mOwner = nullptr;

private:
    bool IsValid() const;
};
