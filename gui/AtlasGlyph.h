// One glyph of a Wz::Font. FTGL loads it from the face and keeps its advance and box; the
// glyph keeps its coverage bitmap in memory (no GL here: FTGL makes glyphs whenever text is
// measured, on any thread) until the font places it in its atlas texture, and knows where it
// lies there. Never drawn through FTGL.
#pragma once

#include <FTGL/ftgl.h>

#include <cstdint>
#include <vector>

namespace Wz {

class AtlasGlyph : public FTGlyph {
public:
    /// Renders the slot's outline into the bitmap (FreeType's anti-aliased grey).
    explicit AtlasGlyph(FT_GlyphSlot slot);

    /// FTGL's drawing entry: draws nothing, answers the advance.
    const FTPoint& Render(const FTPoint& pen, int renderMode) override;
    /// FTGL's error, or the rasteriser's.
    FT_Error Error() const override;

    unsigned GlyphIndex() const { return m_glyphIndex; }
    /// Bitmap offset from the pen (x right, y up to the bitmap's top row) and size, pixels.
    int Left() const { return m_left; }
    int Top() const { return m_top; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    /// Width × height coverage values, top row first.
    const std::vector<uint8_t>& Bitmap() const { return m_bitmap; }

    // ---- placement in the atlas (set by GlyphAtlas) ----------------------------------
    bool IsPlaced() const { return m_atlasX >= 0; }
    int AtlasX() const { return m_atlasX; }
    int AtlasY() const { return m_atlasY; }
    void SetPlace(int x, int y, int atlasWidth, int atlasHeight);
    bool IsUploaded() const { return m_uploaded; }
    void SetUploaded(bool uploaded) { m_uploaded = uploaded; }
    float S0() const { return m_s0; }
    float T0() const { return m_t0; }
    float S1() const { return m_s1; }
    float T1() const { return m_t1; }

private:
    unsigned m_glyphIndex;
    FT_Error m_rasterError = 0;
    int m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    std::vector<uint8_t> m_bitmap;
    int m_atlasX = -1, m_atlasY = -1;
    bool m_uploaded = false;
    float m_s0 = 0, m_t0 = 0, m_s1 = 0, m_t1 = 0;
    FTPoint m_advancePoint;
};

}  // namespace Wz
