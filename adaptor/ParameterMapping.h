// Conversion between the host's normalised 0..1 values and native units, and value texts.
#pragma once

#include <cstdint>

struct ParamInfo;

/// A host's 0..1 value of the parameter that row describes, in native units, and back.
/// Neither clamps: values outside the range map beyond its ends.
float ParameterValueFromLinear(float x, const ParamInfo& row);
float ParameterValueToLinear(float v, const ParamInfo& row);

/// The unit label the host shows ("%", "Hz", …; empty for units without one).
const char* ParameterUnitLabel(uint32_t unit);

/// Writes a non-negative value with a precision chosen by its magnitude.
void float2string(float x, char* text);
