// The knob and the thumb have antialiased silhouettes that linear filtering with straight
// alpha blends without a dark (or any other) fringe.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "SkinTestSupport.h"

using namespace skintest;

namespace {

// GL filters straight colour and alpha separately; a fringe is where that differs from
// filtering premultiplied colour, which is what the eye expects at a silhouette.
float FringeBetween(const Colour& a, const Colour& b) {
    const float alpha = a.a + b.a;
    if (alpha <= 0) return 0;
    auto channel = [&](float ca, float cb) {
        const float straight = 0.5f * (ca + cb);
        const float premultiplied = (a.a * ca + b.a * cb) / alpha;
        return std::fabs(straight - premultiplied);
    };
    return std::max({channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)});
}

void ExpectNoFringe(const char* name) {
    const Texture image = SkinImage(name);
    ASSERT_GT(image.Width(), 0) << name;
    float worst = 0;
    int worstX = 0, worstY = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const Colour& here = image.Texel(x, y);
            for (auto [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}, std::pair{1, -1}}) {
                if (x + dx >= image.Width() || y + dy < 0 || y + dy >= image.Height()) continue;
                const float fringe = FringeBetween(here, image.Texel(x + dx, y + dy));
                if (fringe > worst) {
                    worst = fringe;
                    worstX = x;
                    worstY = y;
                }
            }
        }
    // The colour of the knob's rim itself changes by a few hundredths per texel.
    EXPECT_LE(worst, 0.05f) << name << ": fringe of " << worst << " at (" << worstX << ", " << worstY << ")";
}

void ExpectAntialiasedSilhouette(const char* name) {
    const Texture image = SkinImage(name);
    ASSERT_GT(image.Width(), 0) << name;
    int partial = 0, hardSteps = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const float a = image.Texel(x, y).a;
            if (a > 0 && a < 1) ++partial;
            if (a < 1) continue;
            for (auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < image.Width() && ny < image.Height() && image.Texel(nx, ny).a == 0)
                    ++hardSteps;
            }
        }
    EXPECT_GT(partial, 0) << name << " has no partial alpha at its edge";
    EXPECT_EQ(hardSteps, 0) << name << ": opaque texels next to transparent ones";
}

// The normal map is filtered like the colours: the texels just outside the silhouette
// carry the rim's normals on, or the rim's outermost pixels are lit as if flat.
// Neighbouring texels on the knob's knurled rim differ by up to about 20° themselves.
constexpr float kMaxTurnDegrees = 25.0f;

void ExpectNormalsCarriedOutwards(const char* imageName, const char* normalsName) {
    const Texture image = SkinImage(imageName);
    const Texture normals = SkinImage(normalsName);
    ASSERT_EQ(image.Width(), normals.Width());
    ASSERT_EQ(image.Height(), normals.Height());
    auto normal = [&](int x, int y) {
        const Colour& c = normals.Texel(x, y);
        return std::array<float, 3>{c.r * 2 - 1, c.g * 2 - 1, c.b * 2 - 1};
    };
    const float minCosine = std::cos(kMaxTurnDegrees * 3.14159265f / 180.0f);
    int broken = 0, edges = 0;
    float worstCosine = 1;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            if (image.Texel(x, y).a > 0) continue;
            for (auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= image.Width() || ny >= image.Height() || image.Texel(nx, ny).a < 0.5f)
                    continue;
                const auto a = normal(x, y), b = normal(nx, ny);
                const float cosine = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
                ++edges;
                worstCosine = std::min(worstCosine, cosine);
                if (cosine < minCosine) ++broken;
            }
        }
    EXPECT_GT(edges, 0) << imageName;
    EXPECT_EQ(broken, 0) << normalsName << ": normals turn by up to " << std::acos(worstCosine) * 180 / 3.14159265f
                         << "° where " << imageName << " becomes transparent";
}

}  // namespace

TEST(EdgeAlpha, KnobNormalsCarryPastTheSilhouette) { ExpectNormalsCarriedOutwards("KNOB_IMAGE", "KNOB_NORMAL_MAP"); }
TEST(EdgeAlpha, ThumbNormalsCarryPastTheSilhouette) { ExpectNormalsCarriedOutwards("THUMB_IMAGE", "THUMB_NORMAL_MAP"); }
TEST(EdgeAlpha, KnobHasNoFringe) { ExpectNoFringe("KNOB_IMAGE"); }
TEST(EdgeAlpha, ThumbHasNoFringe) { ExpectNoFringe("THUMB_IMAGE"); }
TEST(EdgeAlpha, KnobSilhouetteIsAntialiased) { ExpectAntialiasedSilhouette("KNOB_IMAGE"); }
TEST(EdgeAlpha, ThumbSilhouetteIsAntialiased) { ExpectAntialiasedSilhouette("THUMB_IMAGE"); }
