// The parameter table the framework reads: one row per parameter identifier. The effect
// owns the table (its vocabulary) and hands it to the framework as data.
#pragma once

#include <cstdint>
#include <span>

struct ParamInfo {
    const char* name;
    uint32_t unit;  // AudioUnitParameterUnit
    float minValue;
    float maxValue;
    float defaultValue;
};

/// The number of parameters: a constant of the framework.
constexpr int kNumParams = 19;

/// An effect's table as the framework, the scripts and the OSC server read it: row i
/// describes parameter i.
using ParamTable = std::span<const ParamInfo, kNumParams>;
