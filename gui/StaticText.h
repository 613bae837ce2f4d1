// The manager's fixed strings (group titles, button captions, the banner), drawn in the main
// font after the element tree: laid out once into one vertex array, then one draw call per
// string, each in whatever colour its colour reference holds at that moment.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "gui/Effect.h"
#include "gui/FontVertex.h"
#include "gui/Vec4.h"

namespace Wz {

class Manager;

class StaticText : public Effect {
public:
    struct Entry {
        std::string text;
        const Vec4* colour = nullptr;  // owned elsewhere, read when drawn; none: the current colour
        float x, y;          // pen position, surface coordinates
        int firstVertex = 0;
        int vertexCount = 0;  // 4 per character
        bool visible = true;
    };

    explicit StaticText(Manager* manager) : m_manager(manager) {}

    /// The interface thread during layout, or the render task (FinalPosition); no lock held
    /// (takes the entries' lock, so a call while the task draws waits for its pass). Answers
    /// the entry's index, which never changes: entries are never removed.
    int Add(const char* text, float x, float y, const Vec4* colour);
    /// Any thread, no lock held: the entry keeps its place in the vertex array, so showing it
    /// again needs no rebuild. An index never given out does nothing.
    void SetVisible(int index, bool visible);

    // ---- render task, no lock held (these take the entries' lock, then the font's) ------
    /// Lays every entry out in the manager's main font; characters without a glyph leave
    /// their four vertices zero. Nothing without a main font.
    void InitialiseRendering() override;
    /// Rebuilt first after an Add; then every visible entry, in order.
    void Render2d() override;

    /// Any thread, no lock held: a copy of the entry, and of the vertex array as last built.
    Entry GetEntry(int index) const;
    std::vector<FontVertex> Vertices() const;

private:
    void Build();

    Manager* m_manager;
    mutable std::mutex m_mutex;  // the entries and the array, against the render task's reading
    std::vector<Entry> m_entries;
    std::vector<FontVertex> m_vertices;
    bool m_dirty = true;
};

}  // namespace Wz
