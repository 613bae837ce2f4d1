// The knob and thumb through their shaders: lit by the editor's moving light, the side of
// the rim that faces the light is the bright one, whatever the knob's angle. A normal map
// with y the wrong way round, or a thumb map that ignores the corner normals, lights the
// wrong side.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "SkinTestSupport.h"

using namespace skintest;

namespace {

constexpr float kCentre = 128.0f;
constexpr float kLightDistance = 150.0f;

float Luminance(const Colour& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

struct Side {
    float dx, dy;  // towards the light, on the screen (y up)
    const char* name;
};
constexpr Side kSides[] = {{0, 1, "above"}, {0, -1, "below"}, {-1, 0, "left"}, {1, 0, "right"}};

/// Mean luminance of the opaque pixels that `select` (offsets from the centre) picks.
template <class Select>
float MeanOver(const Canvas& canvas, const Select& select) {
    double sum = 0;
    int count = 0;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            const Colour& c = canvas.At(x, y);
            if (c.a < 0.99f || !select(x + 0.5f - kCentre, y + 0.5f - kCentre)) continue;
            sum += Luminance(c);
            ++count;
        }
    EXPECT_GT(count, 0);
    return count ? float(sum / count) : 0.0f;
}

}  // namespace

TEST(Lighting, KnobRimFacingTheLightIsBrighter) {
    const Texture knob = SkinImage("KNOB_IMAGE");
    const Texture normals = SkinImage("KNOB_NORMAL_MAP");
    const float size = SkinNumber("KNOB_REGION_SIZE");
    const float half = 0.5f * size;
    for (float angle : {0.0f, 2.3561945f, -2.3561945f, 1.0f}) {
        for (const Side& side : kSides) {
            Canvas canvas(256, 256, {0, 0, 0, 0});
            QuadCorner quad[4];
            KnobQuad(kCentre, kCentre, half, angle, SkinNumber("KNOB_REGION_X"), SkinNumber("KNOB_REGION_Y"), size,
                     knob.Width(), knob.Height(), quad);
            canvas.DrawLitQuad(quad, knob, normals, LitStyle::Knob, kCentre + side.dx * kLightDistance,
                               kCentre + side.dy * kLightDistance);
            // The outer half of the knob, within 45° of the direction to the light or away from it.
            auto sector = [&](float sign) {
                return [&, sign](float x, float y) {
                    const float r = std::hypot(x, y);
                    return r > 0.35f * half && (x * side.dx + y * side.dy) * sign > r * 0.7071f;
                };
            };
            const float facing = MeanOver(canvas, sector(1.0f));
            const float away = MeanOver(canvas, sector(-1.0f));
            EXPECT_GT(facing, 1.3f * away) << "light " << side.name << ", knob turned " << angle << " rad";
        }
    }
}

TEST(Lighting, ThumbEdgeFacingTheLightIsBrighter) {
    const Texture thumb = SkinImage("THUMB_IMAGE");
    const Texture normals = SkinImage("THUMB_NORMAL_MAP");
    const float hw = SkinNumber("THUMB_HALF_WIDTH");
    const float hh = SkinNumber("THUMB_HALF_HEIGHT");
    for (const Side& side : kSides) {
        Canvas canvas(256, 256, {0, 0, 0, 0});
        QuadCorner quad[4];
        ThumbQuad(kCentre, kCentre, SkinNumber("THUMB_CENTRE_X"), SkinNumber("THUMB_CENTRE_Y"), hw, hh, thumb.Width(),
                  thumb.Height(), quad);
        canvas.DrawLitQuad(quad, thumb, normals, LitStyle::Slider, kCentre + side.dx * kLightDistance,
                           kCentre + side.dy * kLightDistance);
        // The outer part of the thumb on the side towards the light or away from it, corners left out.
        auto edge = [&](float sign) {
            return [&, sign](float x, float y) {
                const float u = x / hw, v = y / hh;
                if (side.dx != 0) return u * side.dx * sign > 0.6f && std::fabs(v) < 0.4f;
                return v * side.dy * sign > 0.4f && std::fabs(u) < 0.6f;
            };
        };
        const float facing = MeanOver(canvas, edge(1.0f));
        const float away = MeanOver(canvas, edge(-1.0f));
        EXPECT_GT(facing, 1.3f * away) << "light " << side.name;
    }
}

// At value 0.5 a knob is drawn unturned: its pointer must then point straight up, in the
// plain image too (eye candy off).
TEST(Lighting, KnobPointerPointsToTheTopOfItsRegion) {
    const Texture knob = SkinImage("KNOB_IMAGE");
    const float x = SkinNumber("KNOB_REGION_X");
    const float y = SkinNumber("KNOB_REGION_Y");
    const float half = 0.5f * SkinNumber("KNOB_REGION_SIZE");
    // Mean luminance along a ray from the centre, clockwise from up (image y runs down).
    auto ray = [&](float angle) {
        double sum = 0;
        int count = 0;
        for (float r = 0.2f * half; r < 0.6f * half; r += 0.5f, ++count) {
            const float s = (x + half + r * std::sin(angle)) / float(knob.Width());
            const float t = (y + half - r * std::cos(angle)) / float(knob.Height());
            sum += Luminance(knob.Sample(s, t));
        }
        return float(sum / count);
    };
    const float up = ray(0.0f);
    for (float angle : {0.5f * std::numbers::pi_v<float>, std::numbers::pi_v<float>, -0.5f * std::numbers::pi_v<float>})
        EXPECT_GT(up, ray(angle) + 0.2f) << "the ray at " << angle << " rad is as bright as the pointer";
}
