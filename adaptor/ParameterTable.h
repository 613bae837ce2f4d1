// The parameter table the framework reads: one row per parameter identifier.
#pragma once

#include <cstdint>

struct ParamInfo {
    const char* name;
    uint32_t unit;  // AudioUnitParameterUnit
    float minValue;
    float maxValue;
    float defaultValue;
};

/// The number of parameters: a constant of the framework.
constexpr int kNumParams = 19;

/// Defined by the effect (its vocabulary); row i describes parameter i.
extern const ParamInfo astParamInfos[kNumParams];
