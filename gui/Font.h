// A font of the editor: an FTGL face loaded at twice the size asked for and drawn at half
// scale, so that every width, box and advance it answers is halved, while LineHeight and
// Descender answer the face's values at the doubled size (callers halve them). Its glyphs
// live in an atlas texture of its own, drawn as batches of textured quads.
//
// The font engine is shared by the whole process, and editors of several instances draw at
// once: every operation here takes the process-wide font lock (re-enterable), which is the
// innermost lock: nothing is locked while it is held.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gui/GlyphAtlas.h"

class FTFont;

namespace Wz {

class AtlasGlyph;
class CriticalRegion;
struct FontVertex;

class Font {
public:
    struct FontSpec {
        std::string name;  // a path, or a path relative to a fonts folder
        int size = 0;      // points
    };

    /// Any thread, no lock held (takes the font lock). Loads the face from the file at 2 ×
    /// size points at 72 dpi, with the printable ASCII glyphs. If FTGL cannot load the file,
    /// the stop alert "Error: Unable to load font"; a size ≤ 0, or one whose glyphs do not fit
    /// into the atlas, gets a message of its own. In every such case there is no FTGL font.
    Font(const char* path, int size);
    /// Any thread, after the render task that preloaded the font has unloaded it.
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    /// Interface thread (the layout). The first spec, in order, whose file is readable as the
    /// name itself or in the local, user or system fonts folder and loads; none if none does.
    static std::unique_ptr<Font> Create(const std::vector<FontSpec>& specs);

    bool IsLoaded() const { return m_ftFont != nullptr; }

    // ---- render task, with the context that draws the font current, no lock held but the
    // static text's ---------------------------------------------------------------------
    /// Puts the glyphs of characters 32 to 126 into the font's texture.
    void Preload();
    /// Frees the texture and the FTGL font; from then on the font measures 0 and draws nothing.
    void Unload();
    /// The text with its pen origin at (floor(x), floor(y)) in the current colour: textured,
    /// alpha-tested and blended quads in one batch.
    void Draw(const char* text, float x, float y) const;
    /// The quads Draw would draw, 4 vertices each, into vertices (room for capacity); answers
    /// how many vertices it wrote. Characters without a glyph write nothing.
    int DrawIntoBuffer(FontVertex* vertices, int capacity, const char* text, float x, float y) const;
    /// The texture the glyph quads take their coverage from (already preloaded).
    void BindTexture() const;

    // ---- any thread, no lock held but the static text's ----------------------------------
    /// Half the FTGL advance of the text; 0 without an FTGL font.
    float GetStringWidth(const char* text) const;
    /// Half the FTGL box of the text.
    void BBox(const char* text, float& lowerX, float& lowerY, float& lowerZ, float& upperX,
              float& upperY, float& upperZ) const;
    /// The face's line height and descender at the doubled size; 0 without an FTGL font.
    float LineHeight() const;
    float Descender() const;

    /// The process-wide lock of the font engine, made on first use.
    static CriticalRegion& criticalSection();

private:
    class Face;
    friend class Face;

    struct Quad {
        const AtlasGlyph* glyph;
        float x, y;  // the bitmap's top-left corner
    };
    /// The glyph of a character, made and placed if needed; none when the face has none.
    AtlasGlyph* GlyphOf(uint32_t character) const;
    /// The quads of the text as Draw lays them out, placed in the atlas (and uploaded, when the
    /// texture exists).
    void Layout(const char* text, float x, float y, std::vector<Quad>& quads) const;
    float Kerning(uint32_t left, uint32_t right) const;
    void Release();

    std::unique_ptr<Face> m_ftFont;
    mutable GlyphAtlas m_atlas;
    mutable std::unordered_map<uint32_t, AtlasGlyph*> m_glyphs;  // by character; none: no glyph
    mutable std::vector<Quad> m_quads;                            // Draw's scratch
};

}  // namespace Wz
