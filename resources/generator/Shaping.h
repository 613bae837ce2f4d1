// Shaping functions the procedural images are drawn with. Every edge goes through a
// smooth step at least two pixels wide: the textures have no mipmaps, so anything finer
// would shimmer when a knob turns.
#pragma once

#include <algorithm>

namespace skingen {

inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float Mix(float a, float b, float t) { return a + (b - a) * t; }
inline float Smoothstep(float edge0, float edge1, float v) {
    const float t = Clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

/// How much of a texel the shape covers, from the signed distance (negative inside, in
/// pixels) at its centre: a one-pixel ramp across the outline, so silhouettes are
/// antialiased and no opaque texel ever touches a transparent one.
inline float Coverage(float distanceAtCentre) { return Clamp01(0.5f - distanceAtCentre); }

}  // namespace skingen
