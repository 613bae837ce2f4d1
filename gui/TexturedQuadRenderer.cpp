/*
 * Keeps one vertex array of quads up to date and draws the visible ones, lit by a shader or plain.
 * InitialiseQuads builds the array, Update rewrites the quads whose records changed, and Render2d
 * draws from it. Visibility is read from the records on each draw, so showing or hiding a quad
 * needs no rebuild.
 */
#include "gui/TexturedQuadRenderer.h"

#include <GL/glew.h>

#include "gui/Manager.h"
#include "gui/Texture.h"
#include "gui/TextureUnits.h"

namespace Wz {

void TexturedQuadRenderer::InitialiseQuads(const char* name, const char* vertexShader,
                                           const char* fragmentShader) {
    if (ShaderProgram::Supported(m_manager->GetCapabilities())) {
        m_program.Build(name, vertexShader, fragmentShader);
        m_texLocation = m_program.UniformLocation("tex");
        m_normalMapLocation = m_program.UniformLocation("normalMap");
    }
    const size_t count = QuadCount();
    m_vertices.assign(count * kFloatsPerQuad, 0.0f);
    for (size_t i = 0; i < count; ++i) {
        // The flag is cleared before the fields are read: a change arriving during WriteQuad
        // raises it again and Update picks it up, where clearing afterwards could lose it.
        TakeQuadChange(i);
        WriteQuad(i, &m_vertices[i * kFloatsPerQuad]);
    }
}

float TexturedQuadRenderer::ImageWidth() const {
    // The fallback keeps the divisions in WriteQuad finite when the width is 0.
    return m_texture && m_texture->GetImageWidth() > 0 ? float(m_texture->GetImageWidth()) : 1.0f;
}

float TexturedQuadRenderer::ImageHeight() const {
    return m_texture && m_texture->GetImageHeight() > 0 ? float(m_texture->GetImageHeight()) : 1.0f;
}

void TexturedQuadRenderer::Update() {
    // Records added after the array was built have no quad (layout ends before the task runs).
    const size_t count = m_vertices.size() / kFloatsPerQuad;
    for (size_t i = 0; i < count; ++i)
        if (TakeQuadChange(i)) WriteQuad(i, &m_vertices[i * kFloatsPerQuad]);
}

void TexturedQuadRenderer::Render2d() {
    // Cleared ahead of the early return, so that GetLastRuns doesn't report the runs of an older
    // frame.
    m_runs.clear();
    // An image that did not load shows nothing, rather than white quads.
    if (m_vertices.empty() || !m_texture || !m_texture->GetTextureName()) return;
    const size_t count = m_vertices.size() / kFloatsPerQuad;
    m_visible.resize(count);
    for (size_t i = 0; i < count; ++i) m_visible[i] = IsQuadVisible(i);
    VisibleRuns(m_visible, m_runs);
    if (m_runs.empty()) return;

    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    const bool lit = m_program.Name() && Manager::ms_enableEyeCandy;
    const bool mapped = lit && m_normalMap && m_normalMap->GetTextureName();
    if (lit) {
        glUseProgramObjectARB(m_program.Name());
        BindOnUnit(0, m_texture->GetTextureName(), m_texLocation);
        if (mapped) BindOnUnit(1, m_normalMap->GetTextureName(), m_normalMapLocation);
    } else {
        m_texture->Bind();
        glEnable(GL_TEXTURE_2D);
    }

    // The format must match the eight floats per vertex that WriteQuad fills; the call also
    // enables the three client arrays switched off below.
    glInterleavedArrays(GL_T2F_N3F_V3F, 0, m_vertices.data());
    // Runs count quads, GL counts vertices: first 2 and count 3 draw 12 vertices from vertex 8.
    for (const QuadRun& run : m_runs) glDrawArrays(GL_QUADS, 4 * run.first, 4 * run.count);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);

    // This also undoes the plain path, which used unit 0 only.
    UnbindUnits(mapped);
    if (lit) glUseProgramObjectARB(0);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
}

void TexturedQuadRenderer::ShutdownRendering() { m_program.Delete(); }

}  // namespace Wz
