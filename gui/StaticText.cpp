/*
 * Collects strings with a position and a colour and draws them from one shared vertex array. Add
 * only records an entry and marks the array stale; Build, run by InitialiseRendering or by the
 * next Render2d, gives each entry its range and lets the font fill it. One mutex guards entries
 * and array, and Build expects its caller to hold it.
 */
#include "gui/StaticText.h"

#include <GL/glew.h>

#include "gui/Font.h"
#include "gui/Manager.h"

namespace Wz {

namespace {

// Four vertices for each character: a UTF-8 sequence is one character.
int VertexCountOf(const std::string& text) {
    // Continuation bytes have the form 10xxxxxx and are skipped: "aé" is the bytes 61 C3 A9, so 2
    // characters and 8 vertices.
    int characters = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++characters;
    return 4 * characters;
}

}  // namespace

int StaticText::Add(const char* text, float x, float y, const Vec4* colour) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry entry;
    entry.text = text ? text : "";
    // Only the pointer is kept, so the colour must outlive this object.
    entry.colour = colour;
    entry.x = x;
    entry.y = y;
    entry.vertexCount = VertexCountOf(entry.text);
    m_entries.push_back(std::move(entry));
    m_dirty = true;
    return int(m_entries.size()) - 1;
}

void StaticText::SetVisible(int index, bool visible) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index >= 0 && index < int(m_entries.size())) m_entries[size_t(index)].visible = visible;
}

StaticText::Entry StaticText::GetEntry(int index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return index >= 0 && index < int(m_entries.size()) ? m_entries[size_t(index)] : Entry{};
}

std::vector<FontVertex> StaticText::Vertices() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_vertices;
}

void StaticText::InitialiseRendering() {
    std::lock_guard<std::mutex> lock(m_mutex);
    Build();
}

void StaticText::Build() {
    m_dirty = false;
    const Font* font = m_manager->GetFont();
    if (!font) return;
    int total = 0;
    for (Entry& entry : m_entries) {
        // Ranges follow one another: "On" and "Off" take 8 and 12 vertices, starting at 0 and 8,
        // 20 in total. The array gets its full size before any pointer into it is handed to the
        // font.
        entry.firstVertex = total;
        total += entry.vertexCount;
    }
    // Zeroed: the vertices of characters that make no quad draw nothing.
    m_vertices.assign(size_t(total), FontVertex{});
    for (const Entry& entry : m_entries)
        font->DrawIntoBuffer(m_vertices.data() + entry.firstVertex, entry.vertexCount,
                             entry.text.c_str(), entry.x, entry.y);
}

void StaticText::Render2d() {
    const Font* font = m_manager->GetFont();
    if (!font) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_dirty) Build();
    if (m_vertices.empty()) return;
    font->BindTexture();
    glEnable(GL_TEXTURE_2D);
    glAlphaFunc(GL_GREATER, 0);
    glEnable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // GL reads this client memory during the draw calls, so the lock is held until they are done.
    // Stride 0 means tightly packed: two texture coordinates, then three position floats.
    glInterleavedArrays(GL_T2F_V3F, 0, m_vertices.data());
    for (const Entry& entry : m_entries) {
        if (!entry.visible || entry.vertexCount == 0) continue;
        // Without a colour of its own, an entry takes the one last set, which may be that of the
        // entry drawn before it.
        if (const Vec4* c = entry.colour) glColor4f(c->r, c->g, c->b, c->a);
        glDrawArrays(GL_QUADS, entry.firstVertex, entry.vertexCount);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
}

}  // namespace Wz
