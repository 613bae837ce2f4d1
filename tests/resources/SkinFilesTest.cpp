// The files the build makes for the default skin: loadable textures, and numbers that
// say where things are in them.
#include <gtest/gtest.h>

#include <cmath>

#include "SkinTestSupport.h"

using namespace skintest;

namespace {

bool PowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

const char* const kImages[] = {"KNOB_IMAGE",  "KNOB_NORMAL_MAP",  "THUMB_IMAGE",          "THUMB_NORMAL_MAP",
                               "METER_IMAGE", "BACKGROUND_IMAGE", "BACKGROUND_NORMAL_MAP"};

/// Whether the rectangle [x0, x1) × [y0, y1) lies in the image and holds every texel
/// with alpha above 0, with the alpha-weighted centre in its middle.
void ExpectCoveredAndCentredIn(const char* name, float x0, float y0, float x1, float y1) {
    const Texture image = SkinImage(name);
    ASSERT_GT(x1, x0) << name;
    ASSERT_GT(y1, y0) << name;
    ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x1 <= image.Width() && y1 <= image.Height())
        << name << ": (" << x0 << ", " << y0 << ") - (" << x1 << ", " << y1 << ") is not inside "
        << image.Width() << " x " << image.Height();
    double total = 0, centreX = 0, centreY = 0;
    int outside = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const float a = image.Texel(x, y).a;
            if (a <= 0.0f) continue;
            if (x < x0 || x + 1 > x1 || y < y0 || y + 1 > y1) ++outside;
            centreX += a * (x + 0.5);
            centreY += a * (y + 0.5);
            total += a;
        }
    ASSERT_GT(total, 0) << name << " is transparent";
    EXPECT_EQ(outside, 0) << name << ": covered texels outside the rectangle";
    EXPECT_NEAR(centreX / total, 0.5 * (x0 + x1), 0.25) << name;
    EXPECT_NEAR(centreY / total, 0.5 * (y0 + y1), 0.25) << name;
}

}  // namespace

TEST(SkinFiles, EveryImageIsAPowerOfTwoTexture) {
    for (const char* name : kImages) {
        const Texture image = SkinImage(name);
        EXPECT_TRUE(PowerOfTwo(image.Width()) && PowerOfTwo(image.Height()))
            << name << " is " << image.Width() << " x " << image.Height();
    }
    EXPECT_EQ(SkinImage("BACKGROUND_NORMAL_MAP").Width(), 64) << "the background shader tiles it every 64 pixels";
    EXPECT_EQ(SkinImage("BACKGROUND_NORMAL_MAP").Height(), 64);
}

TEST(SkinFiles, NormalMapsMatchTheirImages) {
    for (auto [image, normals] : {std::pair{"KNOB_IMAGE", "KNOB_NORMAL_MAP"}, std::pair{"THUMB_IMAGE", "THUMB_NORMAL_MAP"}}) {
        const Texture a = SkinImage(image);
        const Texture b = SkinImage(normals);
        EXPECT_EQ(a.Width(), b.Width()) << normals << " is sampled at " << image << "'s coordinates";
        EXPECT_EQ(a.Height(), b.Height()) << normals;
    }
}

// The knob turns about its region's centre: the knob must lie in that region, centred.
TEST(SkinFiles, TheKnobSitsCentredInItsRegion) {
    const float x = SkinNumber("KNOB_REGION_X");
    const float y = SkinNumber("KNOB_REGION_Y");
    const float size = SkinNumber("KNOB_REGION_SIZE");
    ExpectCoveredAndCentredIn("KNOB_IMAGE", x, y, x + size, y + size);
}

// The thumb quad shows exactly the rectangle around its centre: all of the thumb must be in it.
TEST(SkinFiles, TheThumbLiesInsideItsQuad) {
    const float cx = SkinNumber("THUMB_CENTRE_X");
    const float cy = SkinNumber("THUMB_CENTRE_Y");
    const float hw = SkinNumber("THUMB_HALF_WIDTH");
    const float hh = SkinNumber("THUMB_HALF_HEIGHT");
    ExpectCoveredAndCentredIn("THUMB_IMAGE", cx - hw, cy - hh, cx + hw, cy + hh);
}

// A meter reveals its region bottom up: lit segments at the bottom and at the top.
TEST(SkinFiles, TheMeterRegionHoldsTheStrip) {
    const Texture meter = SkinImage("METER_IMAGE");
    const int x = int(SkinNumber("METER_REGION_X"));
    const int y = int(SkinNumber("METER_REGION_Y"));
    const int w = int(SkinNumber("METER_WIDTH"));
    const int h = int(SkinNumber("METER_HEIGHT"));
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    ASSERT_GE(x, 0);
    ASSERT_GE(y, 0);
    ASSERT_LE(x + w, meter.Width());
    ASSERT_LE(y + h, meter.Height());
    auto brightestInRows = [&](int from, int to) {
        float best = 0;
        for (int row = from; row < to; ++row)
            for (int col = x; col < x + w; ++col) {
                const Colour& c = meter.Texel(col, row);
                best = std::max(best, std::max({c.r, c.g, c.b}));
            }
        return best;
    };
    EXPECT_GT(brightestInRows(y + h - 8, y + h), 0.5f) << "a low level lights nothing";
    EXPECT_GT(brightestInRows(y, y + 8), 0.5f) << "a full level lights nothing at the top";
    const Colour bottom = meter.Texel(x + w / 2, y + h - 4);
    const Colour top = meter.Texel(x + w / 2, y + 4);
    EXPECT_GT(bottom.g, bottom.r) << "low levels show green";
    EXPECT_GT(top.r, top.g) << "the top shows red";
}
