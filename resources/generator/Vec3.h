// A surface normal, and making one of unit length.
#pragma once

#include <cmath>

namespace skingen {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

inline Vec3 Normalised(Vec3 a) {
    const float k = 1.0f / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return {a.x * k, a.y * k, a.z * k};
}

}  // namespace skingen
