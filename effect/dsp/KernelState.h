// What one channel's delay line carries from one sample to the next, besides its stages
// and its filters' histories.
#pragma once

#include <cstdint>

namespace soravel {

struct KernelState {
    float phase;       // fraction of a stage period since the last tick
    float newest;      // value read at the last tick
    float previous;    // value read at the tick before
    int32_t index;     // the stage the next tick reads and overwrites
    float lastInput;   // the line's input at the previous sample
    float lastOutput;  // the output filter's value at the previous sample
    float envelope;    // smoothed 20 × input²
};

}  // namespace soravel
