// An axis-aligned box on the editor's surface. A new box is empty (every minimum +1e10, every
// maximum -1e10), so that folding any real box into it yields that box.
#pragma once

#include "gui/Vec3.h"

namespace Wz {

struct Bounds {
    static constexpr float kEmptyExtent = 1e10f;

    Vec3 m_min{kEmptyExtent, kEmptyExtent, kEmptyExtent};
    Vec3 m_max{-kEmptyExtent, -kEmptyExtent, -kEmptyExtent};

    Bounds() = default;
    Bounds(float minX, float minY, float maxX, float maxY)
        : m_min{minX, minY, 0}, m_max{maxX, maxY, 0} {}

    /// Each axis: the smaller minimum and the larger maximum of the two boxes.
    void Expand(const Bounds& other);
    /// True while nothing has been folded in (on any axis the minimum exceeds the maximum).
    bool IsEmpty() const;
    /// Both corners move by the offset.
    void Offset(const Vec3& by);
};

}  // namespace Wz
