// Fractal gradient noise that repeats exactly over a square tile, for images drawn with
// texture wrapping: no seam where one copy meets the next.
#pragma once

namespace skingen {

class TilingNoise {
public:
    /// `tileSize` texels per repeat; the coarsest octave has `baseCells` noise cells per
    /// tile, each further octave twice as many (all powers of two, at most 256, so that
    /// every octave wraps on the tile) with `gain` times the amplitude of the one before.
    TilingNoise(int tileSize, int baseCells, int octaves, float gain, int seed);

    /// About −1..1 at texel (x, y) (texel centres at whole numbers + 0.5).
    float At(float x, float y) const;

private:
    int m_tileSize;
    int m_baseCells;
    int m_octaves;
    float m_gain;
    int m_seed;
};

}  // namespace skingen
