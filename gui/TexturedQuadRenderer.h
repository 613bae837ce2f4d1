// What the knob and thumb renderers share: one image (and its normal map) drawn as the quads
// of one interleaved vertex array (s, t, nx, ny, nz, x, y, z per vertex, four vertices per
// quad), through a lighting program while eye candy is on and the context runs it, as the
// plain image otherwise. The interface thread changes the records (atomics); the render task
// rebuilds the quads of the changed ones in Update, so GL never reads a half-written array.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "gui/Effect.h"
#include "gui/QuadRuns.h"
#include "gui/ShaderProgram.h"

namespace Wz {

class Manager;
class Texture;

class TexturedQuadRenderer : public Effect {
public:
    static constexpr size_t kFloatsPerVertex = 8;
    static constexpr size_t kFloatsPerQuad = 4 * kFloatsPerVertex;

    /// Render task, before each frame: the quads of the records changed since the last one.
    void Update() override;
    /// Render task, 2-D pass: every run of visible quads in one call each.
    void Render2d() override;
    /// Render task, GL shut-down: the program goes.
    void ShutdownRendering() override;

    /// Render task: the lighting program (0 for none) and what compiling it said.
    unsigned GetProgram() const { return m_program.Name(); }
    const std::string& GetShaderLog() const { return m_program.Log(); }
    /// Render task: the runs the last Render2d drew (none when it drew nothing).
    const std::vector<QuadRun>& GetLastRuns() const { return m_runs; }
    /// Render task: the vertex array, empty while there is none.
    const std::vector<float>& GetVertices() const { return m_vertices; }

protected:
    /// Interface thread, during layout.
    TexturedQuadRenderer(Manager* manager, Texture* texture, Texture* normalMap)
        : m_manager(manager), m_texture(texture), m_normalMap(normalMap) {}

    /// Render task, InitialiseRendering, after the textures loaded: the program when the
    /// context runs shaders, then the array with every record's quad (none without records).
    void InitialiseQuads(const char* name, const char* vertexShader, const char* fragmentShader);
    /// The image's size in texels; 1 for an image that did not load, which draws nothing.
    float ImageWidth() const;
    float ImageHeight() const;

    // The records as the renderer keeps them.
    virtual size_t QuadCount() const = 0;
    virtual bool IsQuadVisible(size_t index) const = 0;
    /// Whether the record changed since the last call; the change is taken.
    virtual bool TakeQuadChange(size_t index) = 0;
    /// The record's four vertices, kFloatsPerQuad floats.
    virtual void WriteQuad(size_t index, float* quad) const = 0;

    Manager* m_manager;
    Texture* m_texture;
    Texture* m_normalMap;  // or none

private:
    std::vector<float> m_vertices;
    ShaderProgram m_program;
    int m_texLocation = -1;
    int m_normalMapLocation = -1;
    std::vector<uint8_t> m_visible;  // the frame's flags, kept for its storage
    std::vector<QuadRun> m_runs;
};

/// The records of a renderer, of a type with the atomics `visible` and `changed`, kept in a
/// deque so that they never move.
template <class Info>
class TexturedQuadRendererOf : public TexturedQuadRenderer {
public:
    /// Interface thread, during layout: a zeroed, hidden record; answers its index.
    int Add() {
        m_records.emplace_back();
        return int(m_records.size()) - 1;
    }
    /// Interface thread. An index never given out does nothing.
    void SetVisible(int index, bool visible) {
        if (Info* record = Record(index)) record->visible.store(visible, std::memory_order_relaxed);
    }

protected:
    using TexturedQuadRenderer::TexturedQuadRenderer;

    /// None for an index never given out.
    Info* Record(int index) {
        return index >= 0 && size_t(index) < m_records.size() ? &m_records[size_t(index)] : nullptr;
    }
    /// After the record's other fields are stored: the render task rebuilds its quad.
    static void MarkChanged(Info& record) { record.changed.store(true, std::memory_order_release); }

    size_t QuadCount() const override { return m_records.size(); }
    bool IsQuadVisible(size_t index) const override {
        return m_records[index].visible.load(std::memory_order_relaxed);
    }
    bool TakeQuadChange(size_t index) override {
        return m_records[index].changed.exchange(false, std::memory_order_acquire);
    }

    std::deque<Info> m_records;
};

}  // namespace Wz
