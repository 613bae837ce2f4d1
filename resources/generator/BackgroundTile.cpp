#include "BackgroundTile.h"

#include "Shaping.h"
#include "SurfaceNormals.h"
#include "TilingNoise.h"

namespace skingen {

namespace {

// Dark enough that labels in mid grey read against it when it is drawn unlit.
constexpr Rgba kStone{0.30f, 0.31f, 0.33f, 1.0f};
constexpr float kMottle = 0.22f;  // relative brightness swing of the coarse pattern
constexpr float kGrain = 0.05f;   // absolute swing of the fine grain
constexpr float kBumpHeight = 1.6f;

}  // namespace

Image MakeBackgroundImage(const BackgroundLayout& layout) {
    const int size = layout.tileSize;
    const TilingNoise mottle(size, 4, 3, 0.5f, 11);
    const TilingNoise grain(size, 32, 2, 0.5f, 23);  // cells of 8 and 4 pixels
    Image tile(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float px = float(x) + 0.5f;
            const float py = float(y) + 0.5f;
            const float shade = 1.0f + kMottle * mottle.At(px, py);
            const float speck = kGrain * grain.At(px, py);
            tile.At(x, y) = {Clamp01(kStone.r * shade + speck), Clamp01(kStone.g * shade + speck),
                             Clamp01(kStone.b * shade + speck), 1.0f};
        }
    return tile;
}

NormalMap MakeBackgroundNormalMap(const BackgroundLayout& layout) {
    const int size = layout.normalTileSize;
    const TilingNoise bumps(size, 4, 3, 0.5f, 37);  // cells of 16, 8 and 4 pixels
    HeightField heights(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) heights.At(x, y) = kBumpHeight * bumps.At(float(x) + 0.5f, float(y) + 0.5f);
    return NormalsFromHeights(heights, Edges::Wrap);
}

}  // namespace skingen
