// A colour that one thread writes and another reads without a lock: four relaxed atomic
// components. A reader may see a colour half way between two writes, which only tints one
// frame.
#pragma once

#include <atomic>

#include "gui/Vec4.h"

namespace Wz {

class AtomicVec4 {
public:
    explicit AtomicVec4(const Vec4& colour) { Store(colour); }

    void Store(const Vec4& colour) {
        m_r.store(colour.r, std::memory_order_relaxed);
        m_g.store(colour.g, std::memory_order_relaxed);
        m_b.store(colour.b, std::memory_order_relaxed);
        m_a.store(colour.a, std::memory_order_relaxed);
    }
    Vec4 Load() const {
        return {m_r.load(std::memory_order_relaxed), m_g.load(std::memory_order_relaxed),
                m_b.load(std::memory_order_relaxed), m_a.load(std::memory_order_relaxed)};
    }

private:
    std::atomic<float> m_r, m_g, m_b, m_a;
};

/// Each component of colour moves 15 % of the way towards target: one frame's step, so the
/// easing follows the frame rate.
inline void EaseTowards(Vec4& colour, const Vec4& target) {
    colour.r = 0.85f * colour.r + 0.15f * target.r;
    colour.g = 0.85f * colour.g + 0.15f * target.g;
    colour.b = 0.85f * colour.b + 0.15f * target.b;
    colour.a = 0.85f * colour.a + 0.15f * target.a;
}

}  // namespace Wz
