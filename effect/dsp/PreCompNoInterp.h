// The block-constant values of the signal path that change without transition.
#pragma once

#include <cstdint>

namespace soravel {

struct PreCompNoInterp {
    float innerFeedback;  // taken straight from the stage being overwritten
    float outerFeedback;  // taken after the output filter
    float baseRate;       // delay-line stages clocked per sample
    float spreadRate;     // how much slower channel 1 is clocked
    float lfo1Depth;      // stages per sample, ≥ 0
    float lfo1Spread;     // channel 1's LFO 1 phase offset, cycles, 0..1
    float lfo2Depth;
    float lfo2Spread;
    float envelopeCoeff;  // one-pole coefficient of the kernels' envelope followers
    int32_t delayMask;    // delay-line length − 1 (a power of two)
};

}  // namespace soravel
