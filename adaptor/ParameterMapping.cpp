/*
 * Maps a parameter along a curve chosen by its row's unit: exponential for Hertz, whole steps for
 * Indexed and Beats, a straight line for the rest. The way back undoes the curve but knows nothing
 * of the rounding, so a stepped value returns as the position of its step.
 */
#include "adaptor/ParameterMapping.h"

#include <cmath>
#include <cstdio>

#include "adaptor/AudioUnitTypes.h"
#include "adaptor/ParameterTable.h"

float ParameterValueFromLinear(float x, const ParamInfo& row) {
    const float lo = row.minValue, hi = row.maxValue;
    if (hi == lo) return hi;
    switch (row.unit) {
        case kAudioUnitParameterUnit_Hertz:
            // Equal steps of x multiply the frequency by equal ratios: from 20 to 20000, x = 0.5
            // gives about 632. Both ends must be above zero for the logarithm.
            return float(double(lo) * std::pow(2.0, double(x) * std::log2(double(hi) / double(lo))));
        case kAudioUnitParameterUnit_Indexed:
        case kAudioUnitParameterUnit_Beats:
            // Rounds to the nearest step: from 0 to 4, x = 0.6 gives floor(2.4 + 0.5) = 2.
            return std::floor(lo + x * (hi - lo) + 0.5f);
        default:
            return lo + x * (hi - lo);
    }
}

float ParameterValueToLinear(float v, const ParamInfo& row) {
    const float lo = row.minValue, hi = row.maxValue;
    if (hi == lo) return hi;
    if (row.unit == kAudioUnitParameterUnit_Hertz)
        return float(std::log2(double(v) / double(lo)) / std::log2(double(hi) / double(lo)));
    return (v - lo) / (hi - lo);
}

const char* ParameterUnitLabel(uint32_t unit) {
    switch (unit) {
        case kAudioUnitParameterUnit_Percent: return "%";
        case kAudioUnitParameterUnit_Seconds: return "seconds";
        case kAudioUnitParameterUnit_Hertz: return "Hz";
        case kAudioUnitParameterUnit_Cents: return "cents";
        case kAudioUnitParameterUnit_Decibels: return "dB";
        case kAudioUnitParameterUnit_Pan: return "L/R";
        case kAudioUnitParameterUnit_BPM: return "BPM";
        case kAudioUnitParameterUnit_Beats: return "beats";
        case kAudioUnitParameterUnit_Milliseconds: return "ms";
        default: return "";
    }
}

// The format is chosen before rounding, so 9.9996 still takes three decimals and reads "10.000".
void float2string(float x, char* text) {
    // 24 bytes is the display text's room; snprintf keeps huge values inside it.
    const char* format = x < 10 ? "%.3f" : x < 100 ? "%.2f" : x < 1000 ? "%.1f" : "%.0f";
    snprintf(text, 24, format, double(x));
}
