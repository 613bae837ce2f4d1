#include "TilingNoise.h"

#include <stdexcept>

#include <stb_perlin.h>

namespace skingen {

namespace {
bool PowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }
}

TilingNoise::TilingNoise(int tileSize, int baseCells, int octaves, float gain, int seed)
    : m_tileSize(tileSize), m_baseCells(baseCells), m_octaves(octaves), m_gain(gain), m_seed(seed) {
    // The noise repeats only at powers of two, and always every 256 cells.
    const int finest = baseCells << (octaves - 1);
    if (!PowerOfTwo(baseCells) || octaves < 1 || finest > 256)
        throw std::invalid_argument("tiling noise needs power-of-two cells, at most 256");
}

float TilingNoise::At(float x, float y) const {
    float sum = 0.0f;
    float amplitude = 1.0f;
    float total = 0.0f;
    for (int octave = 0; octave < m_octaves; ++octave) {
        const int cells = m_baseCells << octave;
        const float scale = float(cells) / float(m_tileSize);
        // Each octave its own seed and its own slice in z, so octaves do not line up.
        sum += amplitude * stb_perlin_noise3_seed(x * scale, y * scale, 0.37f * float(octave + 1), cells,
                                                  cells, 0, m_seed + octave);
        total += amplitude;
        amplitude *= m_gain;
    }
    return sum / total;
}

}  // namespace skingen
