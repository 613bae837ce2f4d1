// A fast sine of a phase in cycles, for the LFOs and the editor's animated background.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

namespace soravel {

/// sin(2π·x) for x in 0..1 (callers pass x − floor(x)). One fold and one odd polynomial,
/// a minimax fit of −sin(2πr) on −0.25..0.25 (c9 is not the Taylor term).
inline float Sin01(float x) {
    constexpr float c1 = std::bit_cast<float>(uint32_t(0xC0C90FDBu));  // −6.28318548
    constexpr float c3 = std::bit_cast<float>(uint32_t(0x42255DE1u));  // 41.3416786
    constexpr float c5 = std::bit_cast<float>(uint32_t(0xC2A33458u));  // −81.6022339
    constexpr float c7 = std::bit_cast<float>(uint32_t(0x42992663u));  // 76.5749741
    constexpr float c9 = std::bit_cast<float>(uint32_t(0xC21ED7BBu));  // −39.7106743
    const float r = std::max(-x, std::min(x - 0.5f, 1.0f - x));
    const float r2 = r * r;
    return ((((c9 * r2 + c7) * r2 + c5) * r2 + c3) * r2 + c1) * r;
}

}  // namespace soravel
