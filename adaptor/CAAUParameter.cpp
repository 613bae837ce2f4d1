#include "adaptor/CAAUParameter.h"

#include <cstdint>
#include <cstring>

#include "adaptor/OrnuAuBase.h"
#include "adaptor/ParameterMapping.h"
#include "adaptor/ParameterTable.h"

CAAUParameter::CAAUParameter(OrnuAuBase* owner, long id, int /*scope*/, int /*element*/)
    : mOwner(owner) {
    // An id outside the table must not wrap into it when narrowed to 32 bits.
    const bool inTable = owner && id >= 0 && id < kNumParams;
    mParameterID = inTable ? uint32_t(id) : UINT32_MAX;
    if (!inTable) return;
    const ::ParamInfo& row = owner->ParamInfos()[size_t(id)];
    std::strncpy(mParamInfo.name, row.name, sizeof mParamInfo.name - 1);
    mParamInfo.unit = row.unit;
    mParamInfo.minValue = row.minValue;
    mParamInfo.maxValue = row.maxValue;
    mParamInfo.defaultValue = row.defaultValue;
}

bool CAAUParameter::IsValid() const { return mOwner && mParameterID < uint32_t(kNumParams); }

float CAAUParameter::GetValue() const {
    return IsValid() ? mOwner->GetCurrentProgram()->GetParameter(int(mParameterID)) : 0.0f;
}

void CAAUParameter::SetValue(void* /*listener*/, void* /*sender*/, float value) const {
    if (IsValid()) mOwner->ChangeParameter(int(mParameterID), value, ParameterSource::Editor);
}

namespace {
// The descriptor's own copy of its row: an empty descriptor maps everything to 0.
::ParamInfo RowOf(const AudioUnitParameterInfo& info) {
    return {info.name, info.unit, info.minValue, info.maxValue, info.defaultValue};
}
}  // namespace

float CAAUParameter::ToLinear(float native) const {
    return ParameterValueToLinear(native, RowOf(mParamInfo));
}

float CAAUParameter::FromLinear(float normalised) const {
    return ParameterValueFromLinear(normalised, RowOf(mParamInfo));
}
