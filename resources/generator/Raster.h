// A rectangle of texels, top row first: the form in which every skin image (colours,
// heights, normals) is built before it is written out.
#pragma once

#include <cassert>
#include <cstddef>
#include <vector>

namespace skingen {

template <class Texel>
class Raster {
public:
    Raster(int width, int height, Texel fill = {})
        : m_width(width), m_height(height), m_texels(size_t(width) * size_t(height), fill) {}

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    Texel& At(int x, int y) {
        assert(x >= 0 && x < m_width && y >= 0 && y < m_height);
        return m_texels[size_t(y) * size_t(m_width) + size_t(x)];
    }
    const Texel& At(int x, int y) const {
        assert(x >= 0 && x < m_width && y >= 0 && y < m_height);
        return m_texels[size_t(y) * size_t(m_width) + size_t(x)];
    }
    /// The texel at (x, y) taken modulo the raster's size, for tiles that repeat.
    const Texel& Wrapped(int x, int y) const {
        return At(((x % m_width) + m_width) % m_width, ((y % m_height) + m_height) % m_height);
    }
    /// The texel at (x, y) with coordinates outside the raster moved onto its edge.
    const Texel& Clamped(int x, int y) const {
        return At(x < 0 ? 0 : (x >= m_width ? m_width - 1 : x),
                  y < 0 ? 0 : (y >= m_height ? m_height - 1 : y));
    }

private:
    int m_width;
    int m_height;
    std::vector<Texel> m_texels;
};

}  // namespace skingen
