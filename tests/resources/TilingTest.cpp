// The background image and its normal map repeat across the editor: where one copy
// meets the next must look like anywhere else in the tile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "SkinTestSupport.h"

using namespace skintest;

namespace {

float Difference(const Colour& a, const Colour& b) {
    return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
}

/// For each boundary between column i and column i + 1 (the last one wrapping to column
/// 0): the mean difference across it, over all rows; rows instead of columns when
/// `columns` is false.
std::vector<float> BoundaryRoughness(const Texture& tile, bool columns) {
    const int n = columns ? tile.Width() : tile.Height();
    const int m = columns ? tile.Height() : tile.Width();
    std::vector<float> roughness(size_t(n), 0.0f);
    for (int i = 0; i < n; ++i) {
        double sum = 0;
        for (int j = 0; j < m; ++j)
            sum += columns ? Difference(tile.Texel(i, j), tile.Texel((i + 1) % n, j))
                           : Difference(tile.Texel(j, i), tile.Texel(j, (i + 1) % n));
        roughness[size_t(i)] = float(sum / m);
    }
    return roughness;
}

/// Mean brightness of the `band` columns (or rows) on each side of the boundary after i.
float BandMean(const Texture& tile, bool columns, int from, int band) {
    const int n = columns ? tile.Width() : tile.Height();
    const int m = columns ? tile.Height() : tile.Width();
    double sum = 0;
    for (int k = 0; k < band; ++k)
        for (int j = 0; j < m; ++j) {
            const int i = ((from + k) % n + n) % n;
            const Colour& c = columns ? tile.Texel(i, j) : tile.Texel(j, i);
            sum += c.r + c.g + c.b;
        }
    return float(sum / (band * m));
}

/// For each column (or row): the spread of its texels, summed over the channels.
std::vector<float> LineSpread(const Texture& tile, bool columns) {
    const int n = columns ? tile.Width() : tile.Height();
    const int m = columns ? tile.Height() : tile.Width();
    std::vector<float> spread(size_t(n), 0.0f);
    for (int i = 0; i < n; ++i) {
        double sum[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
        for (int j = 0; j < m; ++j) {
            const Colour& c = columns ? tile.Texel(i, j) : tile.Texel(j, i);
            const float v[3] = {c.r, c.g, c.b};
            for (int k = 0; k < 3; ++k) {
                sum[k] += v[k];
                squares[k] += v[k] * v[k];
            }
        }
        for (int k = 0; k < 3; ++k) spread[size_t(i)] += float(std::sqrt(std::max(0.0, squares[k] / m - sum[k] * sum[k] / m / m)));
    }
    return spread;
}

void ExpectSeamless(const char* name) {
    const Texture tile = SkinImage(name);
    ASSERT_GT(tile.Width(), 8) << name;
    for (bool columns : {true, false}) {
        const char* direction = columns ? "left and right edges" : "top and bottom edges";
        // The boundaries next to the seam, where a tile that does not repeat shows a step
        // (colours) or a ridge (normals taken across the edge), against those away from it.
        const std::vector<float> roughness = BoundaryRoughness(tile, columns);
        const int n = int(roughness.size());
        std::vector<float> inside(roughness.begin() + 3, roughness.end() - 4);
        const auto [least, most] = std::minmax_element(inside.begin(), inside.end());
        for (int boundary : {n - 3, n - 2, n - 1, 0, 1}) {
            // As different as neighbouring texels anywhere else, and not much more alike
            // either (a repeated edge texel shows as a stall in the pattern).
            EXPECT_LE(roughness[size_t(boundary)], *most)
                << name << ": a step near where the " << direction << " meet (boundary " << boundary << ")";
            EXPECT_GE(roughness[size_t(boundary)], 0.5f * *least)
                << name << ": the " << direction << " repeat each other (boundary " << boundary << ")";
        }
        // The edge lines themselves vary as much as any other line: a tile whose edges
        // were made without their neighbours across the seam is flatter there.
        const std::vector<float> spread = LineSpread(tile, columns);
        const auto [flattest, liveliest] = std::minmax_element(spread.begin() + 2, spread.end() - 2);
        for (int line : {0, n - 1}) {
            const char* which = line == 0 ? (columns ? "first column" : "first row") : (columns ? "last column" : "last row");
            EXPECT_GE(spread[size_t(line)], *flattest) << name << ": the " << which << " is flatter than the rest";
            EXPECT_LE(spread[size_t(line)], *liveliest) << name << ": the " << which << " is livelier than the rest";
        }
        // The bands on both sides of the seam are as alike as bands across any boundary.
        const int band = n / 16;
        float worstInside = 0;
        for (int i = band; i + 2 * band <= n; i += band)
            worstInside = std::max(worstInside, std::fabs(BandMean(tile, columns, i - band, band) -
                                                          BandMean(tile, columns, i, band)));
        EXPECT_LE(std::fabs(BandMean(tile, columns, n - band, band) - BandMean(tile, columns, 0, band)),
                  worstInside)
            << name << ": brightness shifts where the " << direction << " meet";
    }
}

}  // namespace

TEST(Tiling, BackgroundImageRepeatsSeamlessly) { ExpectSeamless("BACKGROUND_IMAGE"); }

TEST(Tiling, BackgroundNormalMapRepeatsSeamlessly) { ExpectSeamless("BACKGROUND_NORMAL_MAP"); }
