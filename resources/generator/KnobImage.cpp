#include "KnobImage.h"

#include <cmath>
#include <numbers>

#include "EdgeBleed.h"
#include "Shaping.h"
#include "SurfaceNormals.h"

namespace skingen {

namespace {

// Sizes for a 64-texel region, scaled to the layout's; heights in pixels. The body is
// 43 of 64 pixels across: the knob's label sits in the bottom of its box.
constexpr float kDesignSize = 64.0f;
constexpr float kOuterRadius = 21.5f;
constexpr float kCapRadius = 14.5f;
constexpr float kChamferWidth = 2.0f;
constexpr float kRimRounding = 2.5f;
constexpr float kSkirtHeight = 1.6f;
constexpr float kCapEdgeHeight = 3.0f;
constexpr float kCapDome = 0.011f;  // per square pixel: the cap's edge tilts about 18°
constexpr int kRidges = 24;         // about 5 pixels apart on the skirt
constexpr float kRidgeDepth = 0.35f;
constexpr float kPointerInner = 4.5f;
constexpr float kPointerOuter = 13.0f;
constexpr float kGrooveHalfWidth = 2.0f;
constexpr float kGrooveDepth = 0.5f;
constexpr float kPaintHalfWidth = 1.3f;

constexpr float kCapGrey = 0.50f;
constexpr float kChamferGrey = 0.58f;
constexpr float kSkirtGrey = 0.40f;
constexpr float kRimGrey = 0.26f;
constexpr float kPointerGrey = 0.88f;

/// A point of the knob in design pixels from its centre: x right, y down the image.
struct KnobPoint {
    float r, angle;  // angle clockwise from straight up
    float pointerDistance;

    KnobPoint(float dx, float dy) : r(std::hypot(dx, dy)), angle(std::atan2(dx, -dy)) {
        // Distance to the pointer's centre line, a segment pointing up from the centre.
        const float along = std::clamp(-dy, kPointerInner, kPointerOuter);
        pointerDistance = std::hypot(dx, -dy - along);
    }
    float Chamfer() const { return Smoothstep(kCapRadius, kCapRadius + kChamferWidth, r); }
    float Ridge() const {
        return std::cos(float(kRidges) * angle) * Smoothstep(kCapRadius + kChamferWidth, kCapRadius + kChamferWidth + 1.0f, r);
    }
};

float Height(const KnobPoint& p) {
    const float capR = std::min(p.r, kCapRadius);
    const float cap = kCapEdgeHeight + kCapDome * (kCapRadius * kCapRadius - capR * capR);
    const float rounding = std::clamp((p.r - (kOuterRadius - kRimRounding)) / kRimRounding, 0.0f, 1.2f);
    const float skirt = kSkirtHeight * (1.0f - rounding * rounding) + kRidgeDepth * p.Ridge();
    const float groove = kGrooveDepth * (1.0f - Smoothstep(0.0f, kGrooveHalfWidth, p.pointerDistance));
    return Mix(cap, skirt, p.Chamfer()) - groove;
}

float Grey(const KnobPoint& p) {
    const float rings = 0.02f * std::sin(2.0f * std::numbers::pi_v<float> * p.r / 3.2f);
    const float t = p.Chamfer();
    float grey = Mix(kCapGrey + rings, kSkirtGrey + 0.05f * p.Ridge(), t);
    grey = Mix(grey, kChamferGrey, 4.0f * t * (1.0f - t));
    grey = Mix(grey, kRimGrey, Smoothstep(kOuterRadius - 2.0f, kOuterRadius, p.r));
    const float paint = 1.0f - Smoothstep(kPaintHalfWidth - 0.6f, kPaintHalfWidth + 0.6f, p.pointerDistance);
    return Mix(grey, kPointerGrey, paint);
}

}  // namespace

LitImage MakeKnobImage(const KnobLayout& layout) {
    const float scale = float(layout.regionSize) / kDesignSize;
    const float centreX = float(layout.regionX) + 0.5f * float(layout.regionSize);
    const float centreY = float(layout.regionY) + 0.5f * float(layout.regionSize);
    auto design = [&](float x, float y) { return KnobPoint((x - centreX) / scale, (y - centreY) / scale); };

    LitImage knob{Image(layout.imageSize, layout.imageSize), NormalMap(layout.imageSize, layout.imageSize)};
    HeightField heights(layout.imageSize, layout.imageSize);
    for (int y = 0; y < layout.imageSize; ++y)
        for (int x = 0; x < layout.imageSize; ++x) {
            const KnobPoint p = design(float(x) + 0.5f, float(y) + 0.5f);
            heights.At(x, y) = Height(p) * scale;
            const float grey = Grey(p);
            knob.albedo.At(x, y) = {grey, grey, grey, Coverage((p.r - kOuterRadius) * scale)};
        }
    knob.normals = NormalsFromHeights(heights, Edges::Clamp);
    BleedEdgesIntoTransparent(knob.albedo, &knob.normals);
    return knob;
}

}  // namespace skingen
