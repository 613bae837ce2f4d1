// The effect's vocabulary: the parameter table (in the framework's row format,
// adaptor/ParameterTable.h), value names and the factory programs.
#pragma once

#include <optional>

#include "adaptor/ParameterTable.h"
#include "effect/dsp/ParamId.h"

struct AudioUnitParameter;

/// Row i describes parameter i; the effect hands the table to the framework.
extern const ParamInfo astParamInfos[kNumParams];

/// The host's 0..1 values of the effect's parameters in native units, and back, addressed by
/// identifier (0..18; anything else is read as 0) or by a record that names one.
float ParameterValueFromLinear(float x, int id);
float ParameterValueToLinear(float v, int id);
float AUParameterValueFromLinear(float x, const AudioUnitParameter* p);
float AUParameterValueToLinear(float v, const AudioUnitParameter* p);

namespace soravel {

constexpr int kNumSizeNames = 6;
extern const char* const kSizeNames[kNumSizeNames];

/// The name of a value of parameters 0, 1, 2, 6, 7 and 18 when it equals a listed value exactly.
std::optional<const char*> ValueName(int param, float value);

struct FactoryPreset {
    const char* name;
    int count;  // values given from identifier 0 on; the rest come from the table defaults
    float values[kNumParams];
};

constexpr int kNumFactoryPresets = 15;
extern FactoryPreset kFactoryPresets[kNumFactoryPresets];

/// Fills every preset's values from `count` on with the table defaults; idempotent.
void CompleteFactoryPresets();

}  // namespace soravel
