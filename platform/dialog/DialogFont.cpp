/*
 * Loads a font file through FreeType, then measures or draws UTF-8 text with it. Width and Draw
 * both split the text with NextCharacter and add up the advances that Glyph returns, with no
 * kerning between characters; Glyph blends pixels only when given a canvas. Each glyph load
 * overwrites the face's current glyph slot, so even the const methods change shared state and two
 * threads must not use one DialogFont at once.
 */
#include "platform/dialog/DialogFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace Wz {

struct DialogFont::Library {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Library() {
        // The face belongs to the library, so it must go first. The null tests cover a Load that
        // stopped half-way.
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

namespace {

// The next character of UTF-8 text at i (moved past it); U+FFFD for a malformed sequence.
uint32_t NextCharacter(std::string_view text, size_t& i) {
    const auto byte = [&](size_t k) { return uint8_t(text[k]); };
    const uint8_t first = byte(i++);
    if (first < 0x80) return first;
    const int extra = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : -1;
    if (extra < 0 || first > 0xF4) return 0xFFFD;
    // Keeps the value bits of the first byte: for C3 A9, 0xC3 & 0x1F is 3, and the loop then makes
    // (3 << 6) | 0x29 = 0xE9.
    uint32_t c = first & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // A byte that breaks the sequence is not consumed but starts the next character: C3 41
        // reads as U+FFFD, then "A".
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (byte(i++) & 0x3F);
    }
    return c;
}

}  // namespace

std::unique_ptr<DialogFont> DialogFont::Load(const std::string& path, int pixelSize, std::string& error) {
    auto library = std::make_unique<Library>();
    if (FT_Init_FreeType(&library->library) != 0) {
        error = "FreeType does not start";
        return nullptr;
    }
    if (FT_New_Face(library->library, path.c_str(), 0, &library->face) != 0) {
        error = "\"" + path + "\" is no font FreeType reads";
        return nullptr;
    }
    if (FT_Set_Pixel_Sizes(library->face, 0, FT_UInt(pixelSize)) != 0) {
        error = "\"" + path + "\" has no size of " + std::to_string(pixelSize) + " pixels";
        return nullptr;
    }
    const FT_Size_Metrics& metrics = library->face->size->metrics;
    // These metrics are in 1/64 pixel and the shift drops the fraction: 850 becomes 13.
    const int ascent = int(metrics.ascender >> 6);
    const int lineHeight = int(metrics.height >> 6);
    return std::unique_ptr<DialogFont>(new DialogFont(std::move(library), ascent, lineHeight));
}

DialogFont::DialogFont(std::unique_ptr<Library> library, int ascent, int lineHeight)
    : m_library(std::move(library)), m_ascent(ascent), m_lineHeight(lineHeight) {}

DialogFont::~DialogFont() = default;

int DialogFont::Glyph(uint32_t character, DialogCanvas* canvas, int x, int y, uint32_t colour) const {
    FT_Face face = m_library->face;
    if (FT_Load_Char(face, character, canvas ? FT_LOAD_RENDER : FT_LOAD_DEFAULT) != 0) return 0;
    const FT_GlyphSlot slot = face->glyph;
    // A bitmap in another pixel format is not drawn, but its advance still counts.
    if (canvas && slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        const FT_Bitmap& bitmap = slot->bitmap;
        // bitmap_top counts upwards from the baseline while y grows downwards, hence the minus:
        // baseline 20 and top 9 put the first row at 11.
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column)
                canvas->Blend(x + slot->bitmap_left + int(column), y - slot->bitmap_top + int(row),
                              colour, bitmap.buffer[std::ptrdiff_t(row) * bitmap.pitch + column]);
    }
    return int(slot->advance.x >> 6);
}

int DialogFont::Width(std::string_view text) const {
    int width = 0;
    for (size_t i = 0; i < text.size();) width += Glyph(NextCharacter(text, i), nullptr, 0, 0, 0);
    return width;
}

void DialogFont::Draw(DialogCanvas& canvas, int x, int y, std::string_view text, uint32_t colour) const {
    for (size_t i = 0; i < text.size();) x += Glyph(NextCharacter(text, i), &canvas, x, y, colour);
}

}  // namespace Wz
