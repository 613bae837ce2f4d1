#include "SliderThumbImage.h"

#include <cmath>

#include "EdgeBleed.h"
#include "Shaping.h"
#include "SurfaceNormals.h"

namespace skingen {

namespace {

constexpr float kMargin = 1.5f;  // transparent border inside the quad, for antialiasing
constexpr float kCornerRadius = 3.5f;
constexpr float kBevelWidth = 3.0f;
constexpr float kBevelHeight = 2.0f;
constexpr float kIndexHalfWidth = 1.0f;
constexpr float kBodyGrey = 0.48f;
constexpr float kOutlineGrey = 0.30f;
constexpr float kIndexGrey = 0.88f;

/// Signed distance to a rounded rectangle with these half sizes (negative inside).
float RoundedBoxDistance(float dx, float dy, float halfWidth, float halfHeight, float radius) {
    const float qx = std::fabs(dx) - (halfWidth - radius);
    const float qy = std::fabs(dy) - (halfHeight - radius);
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
}

}  // namespace

Vec3 ThumbMapNormal(Vec3 wanted, float u, float v) {
    // As complex numbers the shader computes screen = conj(u + iv) × map in x and y and
    // keeps z. Dividing by conj(u + iv) gives the map's direction; its tilt is chosen so
    // that screen x, y against z leans as `wanted` does.
    const float slope = std::hypot(wanted.x, wanted.y);
    if (slope < 1e-6f) return {0.0f, 0.0f, 1.0f};
    const float reach = std::max(std::hypot(u, v), 1e-3f);
    const float tilt = slope / wanted.z;
    const float r = tilt / std::hypot(reach, tilt);
    const float dirX = (wanted.x * u - wanted.y * v) / (slope * reach);
    const float dirY = (wanted.x * v + wanted.y * u) / (slope * reach);
    return {r * dirX, r * dirY, std::sqrt(1.0f - r * r)};
}

LitImage MakeSliderThumbImage(const ThumbLayout& layout) {
    const int w = layout.imageWidth;
    const int h = layout.imageHeight;
    const float bodyHalfWidth = float(layout.halfWidth) - kMargin;
    const float bodyHalfHeight = float(layout.halfHeight) - kMargin;
    auto distance = [&](float x, float y) {
        return RoundedBoxDistance(x - float(layout.centreX), y - float(layout.centreY), bodyHalfWidth,
                                  bodyHalfHeight, kCornerRadius);
    };

    LitImage thumb{Image(w, h), NormalMap(w, h)};
    HeightField heights(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float px = float(x) + 0.5f;
            const float py = float(y) + 0.5f;
            const float d = distance(px, py);
            const float inward = 1.0f - Clamp01(-d / kBevelWidth);
            heights.At(x, y) = d < 0.0f ? kBevelHeight * (1.0f - inward * inward) : 0.0f;

            const float dx = std::fabs(px - float(layout.centreX));
            const float dy = std::fabs(py - float(layout.centreY));
            const float index = (1.0f - Smoothstep(kIndexHalfWidth - 0.4f, kIndexHalfWidth + 0.4f, dy)) *
                                (1.0f - Smoothstep(bodyHalfWidth - 3.5f, bodyHalfWidth - 2.5f, dx));
            float grey = Mix(kBodyGrey, kOutlineGrey, Smoothstep(-1.5f, 0.0f, d));
            grey = Mix(grey, kIndexGrey, index);
            thumb.albedo.At(x, y) = {grey, grey, grey, Coverage(d)};
        }
    // The quad shows the image upside down, so image rows run up the screen and these
    // y-down slopes are already the screen's.
    NormalMap screen = NormalsFromHeights(heights, Edges::Clamp);
    BleedEdgesIntoTransparent(thumb.albedo, &screen);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = (float(x) + 0.5f - float(layout.centreX)) / float(layout.halfWidth);
            const float v = (float(y) + 0.5f - float(layout.centreY)) / float(layout.halfHeight);
            thumb.normals.At(x, y) = ThumbMapNormal(screen.At(x, y), u, v);
        }
    return thumb;
}

}  // namespace skingen
