/*
 * Copies a FreeType glyph slot, whether grey, mono or colour, into a tightly packed coverage
 * bitmap of one byte per pixel, and later records where the atlas put it. The pixels must be
 * copied here because FreeType reuses the slot for the next glyph it loads. SetPlace works from
 * the size the constructor found.
 */
#include "gui/AtlasGlyph.h"

#include <cstring>

namespace Wz {

AtlasGlyph::AtlasGlyph(FT_GlyphSlot slot) : FTGlyph(slot), m_glyphIndex(slot->glyph_index) {
    if (slot->format != FT_GLYPH_FORMAT_BITMAP) m_rasterError = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
    m_advancePoint = FTPoint(Advance(), 0);
    const FT_Bitmap& bitmap = slot->bitmap;
    const bool readable = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY ||
                          bitmap.pixel_mode == FT_PIXEL_MODE_MONO ||
                          bitmap.pixel_mode == FT_PIXEL_MODE_BGRA;
    // Leaves size 0 and an empty bitmap but a valid advance, so a space still moves the pen.
    if (m_rasterError || !readable || bitmap.width == 0 || bitmap.rows == 0) return;
    m_left = slot->bitmap_left;
    m_top = slot->bitmap_top;
    m_width = int(bitmap.width);
    m_height = int(bitmap.rows);
    m_bitmap.resize(size_t(m_width) * size_t(m_height));
    for (int row = 0; row < m_height; ++row) {
        // A negative pitch means the rows are stored bottom-up.
        const int pitch = bitmap.pitch;
        const uint8_t* source = pitch >= 0 ? bitmap.buffer + row * pitch
                                           : bitmap.buffer + (m_height - 1 - row) * -pitch;
        uint8_t* target = m_bitmap.data() + size_t(row) * size_t(m_width);
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            // Eight pixels per byte, leftmost in the top bit: x = 10 tests byte 1 with 0x80 >> 2 =
            // 0x20.
            for (int x = 0; x < m_width; ++x) target[x] = (source[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        } else if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) {
            for (int x = 0; x < m_width; ++x) target[x] = source[4 * x + 3];  // colour glyphs: their alpha
        } else {
            std::memcpy(target, source, size_t(m_width));
        }
    }
}

const FTPoint& AtlasGlyph::Render(const FTPoint&, int) { return m_advancePoint; }

FT_Error AtlasGlyph::Error() const { return m_rasterError ? m_rasterError : FTGlyph::Error(); }

void AtlasGlyph::SetPlace(int x, int y, int atlasWidth, int atlasHeight) {
    m_atlasX = x;
    m_atlasY = y;
    m_s0 = float(x) / float(atlasWidth);
    m_t0 = float(y) / float(atlasHeight);
    // The far edge is exclusive: x 10 and width 6 in a 256-wide atlas span 10/256 to 16/256.
    m_s1 = float(x + m_width) / float(atlasWidth);
    m_t1 = float(y + m_height) / float(atlasHeight);
}

}  // namespace Wz
