// The colour filter shared by every kernel of an effect.
#pragma once

namespace soravel {

/// The coefficient set (b then a, which the kernels' evaluators point at) followed by the
/// inputs of its design.
struct FilterDesign {
    float b[6];
    float a[5];
    float gain;
    float cutoff;  // fraction of the sample rate
    float ripple;  // dB, negative
};

}  // namespace soravel
