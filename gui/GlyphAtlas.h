// The one texture that holds every glyph of a Wz::Font: glyphs are placed on shelves as they
// come (the printable ASCII range first, all of it, so that ordinary text needs one texture),
// in memory on any thread, and uploaded on the render task once its texture exists.
#pragma once

#include <cstdint>
#include <vector>

namespace Wz {

class AtlasGlyph;

class GlyphAtlas {
public:
    /// The largest atlas side: every GL of the editor's era takes textures of this size.
    static constexpr int kMaxSide = 1024;
    /// Empty texels around each glyph, so that filtering at half size never reaches a neighbour.
    static constexpr int kPadding = 2;

    /// Chooses the atlas's size for the first glyphs (with room for a few shelves more) and
    /// places them. False when they do not fit into kMaxSide × kMaxSide.
    bool Plan(const std::vector<AtlasGlyph*>& glyphs);
    /// Places one more glyph; false when the atlas is full (the glyph then is not drawn).
    bool Place(AtlasGlyph& glyph);

    /// Render task, a context current: the texture, with every placed glyph in it. False,
    /// with a message, when the GL's textures cannot be this large.
    bool CreateTexture(const std::vector<AtlasGlyph*>& glyphs);
    /// Render task: puts a glyph placed after CreateTexture into the texture.
    void Upload(AtlasGlyph& glyph) const;
    /// Render task, in the texture's context: frees it.
    void DeleteTexture();
    bool HasTexture() const { return m_texture != 0; }
    void Bind() const;

    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    // Rows of boxes, filled left to right, one row above the other.
    struct Shelves {
        int width = 0;
        int height = 0;
        int shelfY = kPadding;  // the row being filled: its top, its height so far, the next column
        int shelfHeight = 0;
        int penX = kPadding;
        /// A box's place, or false when it does not fit.
        bool Put(int boxWidth, int boxHeight, int& x, int& y);
        int Used() const { return shelfY + shelfHeight; }
    };

    int m_width = 0;
    int m_height = 0;
    Shelves m_shelves;
    unsigned m_texture = 0;
};

}  // namespace Wz
