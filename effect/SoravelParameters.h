// The effect's vocabulary: value names and the factory programs (the parameter table
// itself is declared by the framework, adaptor/ParameterTable.h).
#pragma once

#include <optional>

#include "adaptor/ParameterTable.h"

namespace soravel {

enum ParamId {
    kMix = 0,
    kDryMix,
    kSize,
    kDelayTime,
    kSpread,
    kFeedback,
    kFeedbackPath,
    kColour,
    kLfo1Speed,
    kLfo1Depth,
    kLfo1Spread,
    kLfo2Speed,
    kLfo2Depth,
    kLfo2Spread,
    kDucking,
    kEnvLfo1Speed,
    kEnvLfo1Depth,
    kEnvLfo1Spread,
    kOscPortOffset,
};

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
