/*
 * Gives texels without coverage the colour, and where asked the normal, of a covered texel nearby.
 * A flood fill first records the index of each texel's source; a second pass then copies from
 * there.
 */
#include "EdgeBleed.h"

#include <deque>
#include <utility>
#include <vector>

namespace skingen {

void BleedEdgesIntoTransparent(Image& albedo, NormalMap* normals) {
    const int w = albedo.Width();
    const int h = albedo.Height();
    // Breadth-first from every covered texel at once: each transparent texel is reached
    // first from (nearly) its nearest covered texel and takes that texel as its source.
    std::vector<int> source(size_t(w) * size_t(h), -1);
    std::deque<int> frontier;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (albedo.At(x, y).a > 0.0f) {
                source[size_t(y * w + x)] = y * w + x;
                frontier.push_back(y * w + x);
            }
    // With nothing covered, every source would stay -1 and the copying below would index outside
    // the raster.
    if (frontier.empty()) return;
    static const std::pair<int, int> kSteps[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1},
                                                 {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    while (!frontier.empty()) {
        const int at = frontier.front();
        frontier.pop_front();
        const int x = at % w;
        const int y = at / w;
        for (auto [dx, dy] : kSteps) {
            const int nx = x + dx;
            const int ny = y + dy;
            if (nx < 0 || nx >= w || ny < 0 || ny >= h || source[size_t(ny * w + nx)] >= 0) continue;
            // Hands on the origin's index, not the neighbour's, so each source is a covered texel
            // and the copy needs one lookup.
            source[size_t(ny * w + nx)] = source[size_t(at)];
            frontier.push_back(ny * w + nx);
        }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba& texel = albedo.At(x, y);
            if (texel.a > 0.0f) continue;
            const int from = source[size_t(y * w + x)];
            // Splits the index into column and row: with w = 4, index 6 is x 2, y 1. Covered
            // texels are skipped above, so this reads original colours although the copy is in
            // place.
            const Rgba edge = albedo.At(from % w, from / w);
            texel = {edge.r, edge.g, edge.b, 0.0f};
            if (normals) normals->At(x, y) = normals->At(from % w, from / w);
        }
}

}  // namespace skingen
