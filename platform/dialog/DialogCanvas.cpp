/*
 * Draws filled boxes, outlines and anti-aliased pixels into one row-by-row pixel array. Fill and
 * Blend hold their writes inside the current clip box, and SetClip trims that box to the canvas,
 * so pixel indexes depend on both steps. Frame draws only through Fill and so obeys the same clip.
 */
#include "platform/dialog/DialogCanvas.h"

#include <algorithm>
#include <cstddef>

namespace Wz {

// Negative sides become 0 before the pixels are sized, which relies on m_width and m_height being
// declared before m_pixels.
DialogCanvas::DialogCanvas(int width, int height)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_pixels(size_t(m_width) * size_t(m_height), 0), m_clipX1(m_width), m_clipY1(m_height) {}

// A box beyond the right edge gives an empty clip: x 120 on a canvas 100 wide leaves 120..100, and
// nothing is drawn.
void DialogCanvas::SetClip(int x, int y, int width, int height) {
    m_clipX0 = std::max(x, 0);
    m_clipY0 = std::max(y, 0);
    m_clipX1 = std::min(x + width, m_width);
    m_clipY1 = std::min(y + height, m_height);
}

void DialogCanvas::ResetClip() { SetClip(0, 0, m_width, m_height); }

uint32_t DialogCanvas::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    return m_pixels[size_t(y) * size_t(m_width) + size_t(x)];
}

void DialogCanvas::Fill(int x, int y, int width, int height, uint32_t colour) {
    const int x0 = std::max(x, m_clipX0), y0 = std::max(y, m_clipY0);
    const int x1 = std::min(x + width, m_clipX1), y1 = std::min(y + height, m_clipY1);
    for (int row = y0; row < y1; ++row)
        std::fill_n(m_pixels.begin() + std::ptrdiff_t(row) * m_width + x0, std::max(x1 - x0, 0), colour);
}

void DialogCanvas::Frame(int x, int y, int width, int height, uint32_t colour) {
    Fill(x, y, width, 1, colour);
    Fill(x, y + height - 1, width, 1, colour);
    Fill(x, y, 1, height, colour);
    Fill(x + width - 1, y, 1, height, colour);
}

void DialogCanvas::Blend(int x, int y, uint32_t colour, unsigned coverage) {
    if (x < m_clipX0 || y < m_clipY0 || x >= m_clipX1 || y >= m_clipY1 || coverage == 0) return;
    uint32_t& pixel = m_pixels[size_t(y) * size_t(m_width) + size_t(x)];
    const unsigned a = std::min(coverage, 255u);
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const unsigned over = (colour >> shift) & 0xFF, under = (pixel >> shift) & 0xFF;
        // Adding 127 rounds to nearest: 200 over 100 at coverage 2 gives 25827 / 255 = 101, where
        // plain division would give 100.
        result |= ((over * a + under * (255 - a) + 127) / 255) << shift;
    }
    pixel = result;
}

}  // namespace Wz
