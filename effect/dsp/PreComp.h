// The gains a kernel cross-fades when they change between blocks.
#pragma once

namespace soravel {

/// Compared byte for byte, so it has no padding.
struct PreComp {
    float wet;         // "Mix" × 0.01
    float dryFilter;   // "Dry Mix" × 0.01: share of the colour-filtered input in the dry path
    float duckAmount;  // 1 − 10^("Ducking" × −0.05)
};

}  // namespace soravel
