/*
 * Turns a height field into unit normals by central differences, reading neighbours through one
 * lookup that wraps or clamps at the edges.
 */
#include "SurfaceNormals.h"

namespace skingen {

Vec3 NormalFromSlopes(float slopeX, float slopeY) {
    // The fixed z of 1 keeps the length above zero, so normalising cannot divide by zero.
    return Normalised({-slopeX, -slopeY, 1.0f});
}

NormalMap NormalsFromHeights(const HeightField& heights, Edges edges) {
    const int w = heights.Width();
    const int h = heights.Height();
    NormalMap normals(w, h);
    auto height = [&](int x, int y) {
        return edges == Edges::Wrap ? heights.Wrapped(x, y) : heights.Clamped(x, y);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            normals.At(x, y) = NormalFromSlopes(0.5f * (height(x + 1, y) - height(x - 1, y)),
                                                0.5f * (height(x, y + 1) - height(x, y - 1)));
    return normals;
}

}  // namespace skingen
