#include "adaptor/CAAUParameter.h"

#include <cstdint>
#include <cstring>

#include "adaptor/OrnuAuBase.h"
#include "adaptor/OrnuEditor.h"
#include "adaptor/ParameterTable.h"

CAAUParameter::CAAUParameter(OrnuAuBase* owner, long id, int /*scope*/, int /*element*/)
    : mOwner(owner) {
    // An id outside the table must not wrap into it when narrowed to 32 bits.
    const bool inTable = id >= 0 && id < kNumParams;
    mParameterID = inTable ? uint32_t(id) : UINT32_MAX;
    if (!inTable) return;
    const ::ParamInfo& row = astParamInfos[id];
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
    if (!IsValid()) return;
    const int id = int(mParameterID);
    mOwner->GetCurrentProgram()->SetParameter(id, value);
    if (auto* editor = dynamic_cast<OrnuEditor*>(mOwner->getEditor()))
        editor->setParameter(id, value);
    mOwner->SetParameterAutomated(id, value);
}
