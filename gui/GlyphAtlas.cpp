/*
 * Packs glyph bitmaps into one alpha texture in two stages. Plan tries growing widths on trial
 * shelves, settles the size and places the first glyphs; Place goes on filling the same shelves
 * without touching the GL. CreateTexture then allocates the texture and copies in the glyphs it is
 * given that have a place, after which each newly placed glyph needs its own Upload. The size must
 * stay as Plan set it, because SetPlace has passed it to every placed glyph.
 */
#include "gui/GlyphAtlas.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>

#include "gui/AtlasGlyph.h"

namespace Wz {

namespace {

int NextPowerOfTwo(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

}  // namespace

bool GlyphAtlas::Shelves::Put(int boxWidth, int boxHeight, int& x, int& y) {
    if (boxWidth + kPadding > width) return false;
    // A box that would cross the right edge opens a new shelf beyond the tallest box of the
    // current one: at width 64, five boxes 12 wide start at 2, 14, 26, 38 and 50, and the sixth
    // starts again at 2.
    if (penX + boxWidth > width) {
        shelfY += shelfHeight;
        penX = kPadding;
        shelfHeight = 0;
    }
    if (shelfY + boxHeight > height) return false;
    x = penX;
    y = shelfY;
    penX += boxWidth;
    shelfHeight = std::max(shelfHeight, boxHeight);
    return true;
}

bool GlyphAtlas::Plan(const std::vector<AtlasGlyph*>& glyphs) {
    int tallest = 0;
    for (const AtlasGlyph* g : glyphs) tallest = std::max(tallest, g->Height() + kPadding);
    // The narrowest atlas, about square, that holds them.
    for (int width = 64; width <= kMaxSide; width *= 2) {
        Shelves trial{width, kMaxSide};
        bool fits = true;
        for (const AtlasGlyph* g : glyphs) {
            int x = 0, y = 0;
            if (g->Width() > 0 && g->Height() > 0 &&
                !trial.Put(g->Width() + kPadding, g->Height() + kPadding, x, y)) {
                fits = false;
                break;
            }
        }
        const int needed = trial.Used();
        // A layout taller than it is wide is passed over while a wider atlas is still allowed; at
        // kMaxSide whatever fits is taken.
        if (!fits || (needed > width && width < kMaxSide)) continue;
        m_width = width;
        // With 100 rows used this gives 128; if the tallest box is 20, the 28 spare rows are fewer
        // than 40 and the height doubles to 256.
        m_height = NextPowerOfTwo(needed);
        // Room for glyphs beyond the first ones (accents, symbols).
        if (m_height - needed < 2 * tallest && m_height * 2 <= kMaxSide) m_height *= 2;
        // The trial ran at full height, so fresh shelves of the real size are filled in the same
        // order and give the same places.
        m_shelves = Shelves{m_width, m_height};
        for (AtlasGlyph* g : glyphs) Place(*g);
        return true;
    }
    return false;
}

bool GlyphAtlas::Place(AtlasGlyph& glyph) {
    if (glyph.IsPlaced()) return true;
    if (m_width == 0) return false;
    int x = 0, y = 0;
    // A glyph without a bitmap (the space) shows nothing: a quad of no size anywhere.
    if (glyph.Width() > 0 && glyph.Height() > 0 &&
        !m_shelves.Put(glyph.Width() + kPadding, glyph.Height() + kPadding, x, y))
        return false;
    glyph.SetPlace(x, y, m_width, m_height);
    return true;
}

bool GlyphAtlas::CreateTexture(const std::vector<AtlasGlyph*>& glyphs) {
    if (m_texture || m_width == 0) return m_texture != 0;
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (largest < std::max(m_width, m_height)) {
        std::printf("Soravel: the GL's textures are at most %d pixels, a font needs %d x %d; its "
                    "text is not drawn\n", int(largest), m_width, m_height);
        return false;
    }
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    // Zeroed, so that the padding around every glyph stays empty.
    const std::vector<uint8_t> empty(size_t(m_width) * size_t(m_height), 0);
    // Rows of one-byte texels lie close together here, while the GL's default expects each row to
    // start on a multiple of four bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, m_width, m_height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, empty.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (AtlasGlyph* g : glyphs)
        if (g->IsPlaced()) Upload(*g);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

void GlyphAtlas::Upload(AtlasGlyph& glyph) const {
    if (!m_texture) return;
    // Set before the bitmap is looked at, so a glyph without one counts as uploaded too.
    glyph.SetUploaded(true);
    if (glyph.Bitmap().empty()) return;
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, glyph.AtlasX(), glyph.AtlasY(), glyph.Width(), glyph.Height(),
                    GL_ALPHA, GL_UNSIGNED_BYTE, glyph.Bitmap().data());
}

void GlyphAtlas::DeleteTexture() {
    if (m_texture) glDeleteTextures(1, &m_texture);
    m_texture = 0;
}

void GlyphAtlas::Bind() const { glBindTexture(GL_TEXTURE_2D, m_texture); }

}  // namespace Wz
