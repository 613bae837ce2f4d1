/*
 * Both constructors give OrnuAuBase the same basic program factory; the shorter one fills in
 * astParamInfos as the table.
 */
#include "support/FakeEffect.h"

#include "effect/SoravelParameters.h"

namespace testsupport {

FakeEffect::FakeEffect(audioMasterCallback host, int programs)
    : FakeEffect(host, programs, astParamInfos) {}

FakeEffect::FakeEffect(audioMasterCallback host, int programs, ParamTable params)
    : OrnuAuBase(host, programs, OrnuProgramBasic::Factory, params) {}

// The parameter type fixes the length: four characters plus the terminator.
void FakeEffect::DeclareStereoModule(const char (&uniqueId)[5]) {
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(FourCC(uniqueId));
    canProcessReplacing(true);
}

}  // namespace testsupport
