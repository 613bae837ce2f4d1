// Every normal map decodes (n × 2 − 1, as the shaders do) to unit normals facing out of
// the surface; the shaders do not normalise them.
#include <gtest/gtest.h>

#include <cmath>

#include "SkinTestSupport.h"

using namespace skintest;

TEST(NormalMaps, HoldUnitNormalsFacingOut) {
    // 8-bit rounding of each component moves the length by at most about 0.007.
    constexpr float kTolerance = 0.01f;
    for (const char* name : {"KNOB_NORMAL_MAP", "THUMB_NORMAL_MAP", "BACKGROUND_NORMAL_MAP"}) {
        const Texture map = SkinImage(name);
        ASSERT_GT(map.Width(), 0) << name;
        float worst = 0;
        int worstX = 0, worstY = 0, backwards = 0;
        for (int y = 0; y < map.Height(); ++y)
            for (int x = 0; x < map.Width(); ++x) {
                const Colour& c = map.Texel(x, y);
                const float nx = c.r * 2 - 1, ny = c.g * 2 - 1, nz = c.b * 2 - 1;
                const float error = std::fabs(std::sqrt(nx * nx + ny * ny + nz * nz) - 1.0f);
                if (error > worst) {
                    worst = error;
                    worstX = x;
                    worstY = y;
                }
                if (nz <= 0) ++backwards;
            }
        EXPECT_LE(worst, kTolerance) << name << " at (" << worstX << ", " << worstY << ")";
        EXPECT_EQ(backwards, 0) << name << ": normals facing into the surface";
    }
}
