// Conversion between the host's normalised 0..1 values and native units, and value texts.
#pragma once

#include "adaptor/AudioUnitTypes.h"

float AUParameterValueFromLinear(float x, const AudioUnitParameter* p);
float AUParameterValueToLinear(float v, const AudioUnitParameter* p);

/// The same, addressed by parameter identifier (0..18) or by a table row.
float ParameterValueFromLinear(float x, int index);
float ParameterValueToLinear(float v, int index);
struct ParamInfo;
float ParameterValueFromLinear(float x, const ParamInfo& row);
float ParameterValueToLinear(float v, const ParamInfo& row);

/// The unit label the host shows ("%", "Hz", …; empty for units without one).
const char* ParameterUnitLabel(uint32_t unit);

/// Writes a non-negative value with a precision chosen by its magnitude.
void float2string(float x, char* text);
