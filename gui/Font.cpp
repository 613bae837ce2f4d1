/*
 * Turns UTF-8 text into textured quads or measurements, with FTGL supplying metrics and kerning
 * and an atlas texture holding the bitmaps. GlyphOf makes and caches a glyph when its character is
 * first met, Layout walks the pen along the text, and Draw or DrawIntoBuffer turns the quads into
 * vertices. The constructor loads the face and plans the atlas; Preload creates the texture, and
 * Draw shows nothing before that. The private helpers take no lock and rely on their caller
 * holding the font lock, which also guards the glyph cache and the shared m_quads.
 */
#include "gui/Font.h"

#include <GL/glew.h>

#include <FTGL/ftgl.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>

#include "gui/AtlasGlyph.h"
#include "gui/FontFolder.h"
#include "gui/FontVertex.h"
#include "platform/CriticalRegion.h"
#include "platform/StopAlert.h"

namespace Wz {

namespace {

constexpr uint32_t kFirstPreloaded = 32;
constexpr uint32_t kLastPreloaded = 126;
// Beyond this the printable ASCII glyphs cannot share one atlas texture, whatever the face:
// refused before FreeType rasterises glyphs of that size.
constexpr int kLargestSize = GlyphAtlas::kMaxSide / 8;

// The code points of UTF-8 text, as FTGL reads it; a byte that starts no valid sequence
// stands for U+FFFD.
std::vector<uint32_t> CodePoints(const char* text) {
    std::vector<uint32_t> result;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (p && *p) {
        uint32_t c = *p;
        // The lead byte's high bits tell how many continuation bytes follow; -1 marks a stray
        // continuation byte or an invalid lead.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0) {
            result.push_back(0xFFFD);
            ++p;
            continue;
        }
        c &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
        int i = 1;
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 =
        // 0xE9. The terminator fails the test, so a sequence cut short is not read past the end of
        // the text.
        for (; i <= extra && (p[i] & 0xC0) == 0x80; ++i) c = (c << 6) | (p[i] & 0x3F);
        result.push_back(i == extra + 1 ? c : 0xFFFD);
        // Skips only the bytes accepted, so after a broken sequence decoding resumes at the byte
        // that broke it.
        p += i;
    }
    return result;
}

// The reverse of CodePoints for one character, needed because FTGL is given text as UTF-8: 0xE9
// becomes C3 A9.
std::string Utf8(uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

}  // namespace

// The FTGL font: FTGL loads the face and keeps the glyph list, metrics and kerning; its
// glyph factory makes the font's own glyphs, and none for a character the face lacks.
class Font::Face : public FTFont {
public:
    // As FTGL's texture fonts load glyphs: unhinted outlines, scaled freely.
    explicit Face(const char* path) : FTFont(path) { GlyphLoadFlags(FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP); }

    /// The glyph FTGL made for that glyph index, if it did.
    AtlasGlyph* ByIndex(unsigned index) const {
        // The map does not own its glyphs; they live as long as the FTGL font.
        auto it = m_byIndex.find(index);
        return it == m_byIndex.end() ? nullptr : it->second;
    }
    FT_Face FreeTypeFace() const { return m_face; }

protected:
    FTGlyph* MakeGlyph(FT_GlyphSlot slot) override {
        // Recorded before the missing-glyph test, so FreeTypeFace answers even if the first
        // character is one the face lacks. Until FTGL has asked for a glyph it is null.
        m_face = slot->face;
        if (slot->glyph_index == 0) return nullptr;  // the face's "missing glyph" box
        auto* glyph = new AtlasGlyph(slot);           // FTGL owns and deletes it
        m_byIndex.emplace(glyph->GlyphIndex(), glyph);
        return glyph;
    }

private:
    std::unordered_map<unsigned, AtlasGlyph*> m_byIndex;
    FT_Face m_face = nullptr;
};

CriticalRegion& Font::criticalSection() {
    // A function-local static is made exactly once even when several threads arrive together.
    static CriticalRegion region;
    return region;
}

Font::Font(const char* path, int size) {
    std::lock_guard<CriticalRegion> lock(criticalSection());
    // Tested before the face is opened; leaving m_ftFont null is how every failure in this
    // constructor is reported to IsLoaded.
    if (size <= 0 || size > kLargestSize) {
        std::fprintf(stderr, "Soravel: a font of %d points cannot be drawn (1 to %d); \"%s\" is not "
                     "loaded\n", size, kLargestSize, path ? path : "");
        return;
    }
    m_ftFont = std::make_unique<Face>(path ? path : "");
    if (m_ftFont->Error()) {
        m_ftFont.reset();
        StopAlert("Error", "Unable to load font");
        return;
    }
    // At 72 dpi a point is a pixel, so size 12 loads a 24-pixel face that the drawing code halves
    // again.
    if (!m_ftFont->FaceSize(unsigned(2 * size), 72)) {
        std::fprintf(stderr, "Soravel: the font \"%s\" has no size of %d points; it is not loaded\n",
                     path, size);
        Release();
        return;
    }
    std::vector<AtlasGlyph*> preloaded;
    // Makes and caches the printable glyphs now, so that the plan can account for all of them;
    // characters the face lacks are left out.
    for (uint32_t c = kFirstPreloaded; c <= kLastPreloaded; ++c)
        if (AtlasGlyph* glyph = GlyphOf(c)) preloaded.push_back(glyph);
    if (!m_atlas.Plan(preloaded)) {
        std::fprintf(stderr, "Soravel: the glyphs of \"%s\" at %d points do not fit into a %d x %d "
                     "texture; the font is not loaded\n", path, size, GlyphAtlas::kMaxSide,
                     GlyphAtlas::kMaxSide);
        Release();
    }
}

Font::~Font() {
    std::lock_guard<CriticalRegion> lock(criticalSection());
    Release();
}

void Font::Release() {
    // The cache holds plain pointers to glyphs that FTGL owns, so it is emptied before the font
    // that deletes them.
    m_glyphs.clear();
    m_ftFont.reset();  // its glyphs go with it
}

std::unique_ptr<Font> Font::Create(const std::vector<FontSpec>& specs) {
    for (const FontSpec& spec : specs) {
        const std::optional<std::string> readable = FindFontFile(spec.name);
        if (!readable) continue;
        auto font = std::make_unique<Font>(readable->c_str(), spec.size);
        // A file that is found but does not load is dropped, after its own message, and the next
        // spec is tried.
        if (font->IsLoaded()) return font;
    }
    return nullptr;
}

// ---- glyphs ----------------------------------------------------------------------------

AtlasGlyph* Font::GlyphOf(uint32_t character) const {
    // A null entry is a valid answer as well: a character without a glyph is looked up once and
    // not tried again.
    auto cached = m_glyphs.find(character);
    if (cached != m_glyphs.end()) return cached->second;
    AtlasGlyph* glyph = nullptr;
    if (m_ftFont) {
        // FTGL makes the glyph on first sight of the character.
        m_ftFont->Advance(Utf8(character).c_str());
        if (FT_Face face = m_ftFont->FreeTypeFace())
            if (const unsigned index = FT_Get_Char_Index(face, character)) glyph = m_ftFont->ByIndex(index);
    }
    // Before Preload there is no texture, so the glyph is only placed and CreateTexture receives
    // it later; afterwards a newly met character is uploaded here.
    if (glyph && m_atlas.Place(*glyph) && m_atlas.HasTexture() && !glyph->IsUploaded())
        m_atlas.Upload(*glyph);
    // The glyph is cached even if the atlas had no room for it, so Layout can still advance the
    // pen by its width.
    m_glyphs.emplace(character, glyph);
    return glyph;
}

float Font::Kerning(uint32_t left, uint32_t right) const {
    // Dereferences m_ftFont unchecked; Layout, its caller, returns early without one.
    FT_Face face = m_ftFont->FreeTypeFace();
    if (!face || !FT_HAS_KERNING(face)) return 0;
    // FTGL kerns a pair inside its advance.
    const std::string l = Utf8(left), r = Utf8(right);
    // What remains after taking both single advances from the pair's is the kerning: 50 - 30 - 24
    // = -4, at the doubled size.
    return m_ftFont->Advance((l + r).c_str()) - m_ftFont->Advance(l.c_str()) - m_ftFont->Advance(r.c_str());
}

void Font::Layout(const char* text, float x, float y, std::vector<Quad>& quads) const {
    quads.clear();
    if (!m_ftFont) return;
    // The pen starts on a whole pixel, so the same text looks alike wherever it is put; later
    // positions may fall on halves.
    float px = std::floor(x), py = std::floor(y);
    const std::vector<uint32_t> characters = CodePoints(text);
    for (size_t i = 0; i < characters.size(); ++i) {
        const AtlasGlyph* glyph = GlyphOf(characters[i]);
        if (!glyph) continue;  // no glyph: nothing drawn, the pen stays
        // The last character has no right neighbour and so no kerning.
        const float kerning = i + 1 < characters.size() ? Kerning(characters[i], characters[i + 1]) : 0;
        if (!glyph->Error() && glyph->IsPlaced())
            quads.push_back({glyph, px + 0.5f * float(glyph->Left()), py + 0.5f * float(glyph->Top())});
        // Kerning and advance are halved together: (-4 + 30) * 0.5 moves the pen by 13. This also
        // runs for a glyph that is not drawn, which leaves a gap of its width.
        px += 0.5f * (kerning + glyph->Advance());
    }
}

// ---- render task -------------------------------------------------------------------------

void Font::Preload() {
    std::lock_guard<CriticalRegion> lock(criticalSection());
    // A second call does nothing, and neither does a call after Unload, which has released the
    // face.
    if (!m_ftFont || m_atlas.HasTexture()) return;
    std::vector<AtlasGlyph*> placed;
    for (uint32_t c = kFirstPreloaded; c <= kLastPreloaded; ++c)
        if (AtlasGlyph* glyph = GlyphOf(c)) placed.push_back(glyph);
    // Characters above 126 that were laid out before the texture existed must go in too, since
    // GlyphOf finds them cached and would not upload them later.
    for (const auto& [character, glyph] : m_glyphs)
        if (glyph && character > kLastPreloaded) placed.push_back(glyph);
    m_atlas.CreateTexture(placed);
}

void Font::Unload() {
    std::lock_guard<CriticalRegion> lock(criticalSection());
    m_atlas.DeleteTexture();
    Release();
}

void Font::BindTexture() const { m_atlas.Bind(); }

void Font::Draw(const char* text, float x, float y) const {
    std::lock_guard<CriticalRegion> lock(criticalSection());
    if (!m_ftFont || !m_atlas.HasTexture()) return;
    // Must come before glBegin: laying out may upload new glyphs, and texture calls are not
    // allowed between glBegin and glEnd.
    Layout(text, x, y, m_quads);
    m_atlas.Bind();
    glAlphaFunc(GL_GREATER, 0);
    glEnable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    for (const Quad& q : m_quads) {
        const AtlasGlyph& g = *q.glyph;
        // The bitmap hangs down from its top-left corner because y grows upwards, and its size is
        // halved like the advances.
        const float right = q.x + 0.5f * float(g.Width()), bottom = q.y - 0.5f * float(g.Height());
        glTexCoord2f(g.S0(), g.T0());
        glVertex2f(q.x, q.y);
        glTexCoord2f(g.S0(), g.T1());
        glVertex2f(q.x, bottom);
        glTexCoord2f(g.S1(), g.T1());
        glVertex2f(right, bottom);
        glTexCoord2f(g.S1(), g.T0());
        glVertex2f(right, q.y);
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
}

int Font::DrawIntoBuffer(FontVertex* vertices, int capacity, const char* text, float x, float y) const {
    std::lock_guard<CriticalRegion> lock(criticalSection());
    Layout(text, x, y, m_quads);
    int written = 0;
    for (const Quad& q : m_quads) {
        // Only whole quads are written: a capacity of 10 takes two glyphs, 8 vertices, and the
        // rest of the text is dropped.
        if (written + 4 > capacity) break;
        const AtlasGlyph& g = *q.glyph;
        const float right = q.x + 0.5f * float(g.Width()), bottom = q.y - 0.5f * float(g.Height());
        vertices[written++] = {g.S0(), g.T0(), q.x, q.y, 0};
        vertices[written++] = {g.S0(), g.T1(), q.x, bottom, 0};
        vertices[written++] = {g.S1(), g.T1(), right, bottom, 0};
        vertices[written++] = {g.S1(), g.T0(), right, q.y, 0};
    }
    return written;
}

// ---- measuring -----------------------------------------------------------------------------

float Font::GetStringWidth(const char* text) const {
    std::lock_guard<CriticalRegion> lock(criticalSection());
    return m_ftFont && text ? 0.5f * m_ftFont->Advance(text) : 0;
}

void Font::BBox(const char* text, float& lowerX, float& lowerY, float& lowerZ, float& upperX,
                float& upperY, float& upperZ) const {
    std::lock_guard<CriticalRegion> lock(criticalSection());
    // Zeroed first, so the caller gets an empty box when there is no font or no text.
    lowerX = lowerY = lowerZ = upperX = upperY = upperZ = 0;
    if (!m_ftFont || !text) return;
    m_ftFont->BBox(text, lowerX, lowerY, lowerZ, upperX, upperY, upperZ);
    for (float* v : {&lowerX, &lowerY, &lowerZ, &upperX, &upperY, &upperZ}) *v *= 0.5f;
}

float Font::LineHeight() const {
    std::lock_guard<CriticalRegion> lock(criticalSection());
    return m_ftFont ? m_ftFont->LineHeight() : 0;
}

float Font::Descender() const {
    std::lock_guard<CriticalRegion> lock(criticalSection());
    return m_ftFont ? m_ftFont->Descender() : 0;
}

}  // namespace Wz
