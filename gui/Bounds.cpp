/*
 * Folds, tests and moves boxes axis by axis, with an inverted box standing for the empty one.
 */
#include "gui/Bounds.h"

#include <algorithm>

namespace Wz {

void Bounds::Expand(const Bounds& other) {
    m_min.x = std::min(m_min.x, other.m_min.x);
    m_min.y = std::min(m_min.y, other.m_min.y);
    m_min.z = std::min(m_min.z, other.m_min.z);
    m_max.x = std::max(m_max.x, other.m_max.x);
    m_max.y = std::max(m_max.y, other.m_max.y);
    m_max.z = std::max(m_max.z, other.m_max.z);
}

bool Bounds::IsEmpty() const {
    // Strict comparisons: a box of zero thickness is not empty, which flat boxes with z from 0 to
    // 0 need.
    return m_min.x > m_max.x || m_min.y > m_max.y || m_min.z > m_max.z;
}

void Bounds::Offset(const Vec3& by) {
    m_min.x += by.x;
    m_min.y += by.y;
    m_min.z += by.z;
    m_max.x += by.x;
    m_max.y += by.y;
    m_max.z += by.z;
}

}  // namespace Wz
