#include "MeterStripImage.h"

#include <cmath>

#include "Shaping.h"

namespace skingen {

namespace {

constexpr int kSegmentPitch = 8;    // rows per segment, gap included
constexpr float kGapRows = 2.0f;    // dark rows between segments
constexpr float kSideMargin = 2.0f; // dark columns left and right of the segments
constexpr float kUnlitGrey = 0.1f;  // the colour the meter draws behind the strip

struct Led {
    float fromLevel;  // the segment takes this colour from this fraction of the height up
    Rgba colour;
};
constexpr Led kLeds[] = {
    {0.00f, {0.25f, 0.85f, 0.35f, 1.0f}},
    {0.62f, {0.95f, 0.75f, 0.20f, 1.0f}},
    {0.81f, {0.95f, 0.25f, 0.20f, 1.0f}},
};

Rgba LedColour(float level) {
    Rgba colour = kLeds[0].colour;
    for (const Led& led : kLeds)
        if (level >= led.fromLevel) colour = led.colour;
    return colour;
}

}  // namespace

Image MakeMeterStripImage(const MeterLayout& layout) {
    Image strip(layout.imageWidth, layout.imageHeight, {kUnlitGrey, kUnlitGrey, kUnlitGrey, 1.0f});
    for (int y = 0; y < layout.height; ++y)
        for (int x = 0; x < layout.width; ++x) {
            const float fromBottom = float(layout.height - y) - 0.5f;
            const float segmentRow = std::fmod(fromBottom, float(kSegmentPitch));
            const float px = float(x) + 0.5f;
            // Distance inside the segment's lit rectangle, softened over a pixel.
            const float inRows = std::min(segmentRow - 0.5f * kGapRows, float(kSegmentPitch) - 0.5f * kGapRows - segmentRow);
            const float inColumns = std::min(px - kSideMargin, float(layout.width) - kSideMargin - px);
            const float lit = Smoothstep(-0.5f, 0.5f, std::min(inRows, inColumns));
            // Brighter along the middle of each segment, like a diffused lamp.
            const float across = 1.0f - std::fabs(2.0f * px / float(layout.width) - 1.0f);
            const float glow = 0.75f + 0.25f * Smoothstep(0.0f, 0.7f, across);
            const float segmentStart = fromBottom - segmentRow;
            const Rgba led = LedColour(segmentStart / float(layout.height));
            strip.At(layout.regionX + x, layout.regionY + y) = {Mix(kUnlitGrey, led.r * glow, lit),
                                                               Mix(kUnlitGrey, led.g * glow, lit),
                                                               Mix(kUnlitGrey, led.b * glow, lit), 1.0f};
        }
    return strip;
}

}  // namespace skingen
