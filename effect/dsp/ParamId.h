// The effect's parameter identifiers, in table order.
#pragma once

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

constexpr int kNumParamIds = kOscPortOffset + 1;

}  // namespace soravel
