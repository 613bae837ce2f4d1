/*
 * Turns knob records into rotated, textured quads for the shared quad renderer. The setters store
 * values and flag the record, and the base's next Update then calls WriteQuad for it. Knobs share
 * their texture coordinates, so InitialiseRendering works these out once and a rebuild only
 * recomputes normals and positions.
 */
#include "gui/TexturedKnobRenderer.h"

#include <cmath>

#include "gui/RendererShaders.h"

namespace Wz {

TexturedKnobRenderer::TexturedKnobRenderer(Manager* manager, Texture* texture, Texture* normalMap,
                                           float regionX, float regionY, float regionSize)
    : TexturedQuadRendererOf(manager, texture, normalMap),
      m_regionX(regionX), m_regionY(regionY), m_regionSize(regionSize) {}

void TexturedKnobRenderer::SetPosition(int index, float x, float y, float scale) {
    PlimKnobRenderInfo* knob = Record(index);
    if (!knob) return;
    knob->x.store(x, std::memory_order_relaxed);
    knob->y.store(y, std::memory_order_relaxed);
    knob->scale.store(scale, std::memory_order_relaxed);
    // Flagged after the stores: if they land while the render task is rebuilding this quad, the
    // flag is up again and the next Update repeats the work.
    MarkChanged(*knob);
}

void TexturedKnobRenderer::SetAngle(int index, float angle) {
    PlimKnobRenderInfo* knob = Record(index);
    if (!knob) return;
    knob->angle.store(angle, std::memory_order_relaxed);
    MarkChanged(*knob);
}

void TexturedKnobRenderer::InitialiseRendering() {
    // The upper corners sample the top of the region.
    static constexpr float kCorners[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (int j = 0; j < 4; ++j) {
        const float cx = kCorners[j][0], cy = kCorners[j][1];
        m_corners[j][0] = cx;
        m_corners[j][1] = cy;
        // With a 64-texel region at x 64 of a 128-wide image, cx = 1 gives s = 128/128 and cx = -1
        // gives 64/128.
        m_corners[j][2] = (m_regionX + m_regionSize * (cx + 1) / 2) / ImageWidth();
        m_corners[j][3] = (m_regionY + m_regionSize * (1 - cy) / 2) / ImageHeight();
    }
    // Comes last because it calls WriteQuad, which reads m_corners.
    InitialiseQuads("knob", kKnobVertexShader, kKnobFragmentShader);
}

void TexturedKnobRenderer::WriteQuad(size_t index, float* quad) const {
    const PlimKnobRenderInfo& knob = m_records[index];
    const float x = knob.x.load(std::memory_order_relaxed), y = knob.y.load(std::memory_order_relaxed);
    const float scale = knob.scale.load(std::memory_order_relaxed);
    const float a = knob.angle.load(std::memory_order_relaxed);
    const float c = std::cos(a), s = std::sin(a);
    // Turned clockwise by a; the normal carries the turn to the shader, which turns the map.
    for (int j = 0; j < 4; ++j, quad += kFloatsPerVertex) {
        const float cx = m_corners[j][0], cy = m_corners[j][1];
        quad[0] = m_corners[j][2];
        quad[1] = m_corners[j][3];
        quad[2] = c;
        quad[3] = s;
        quad[4] = 0;
        // At a quarter turn c = 0 and s = 1, so corner (1, 1) lands at (x + scale, y - scale):
        // upper right moves to lower right.
        quad[5] = x + scale * (cx * c + cy * s);
        quad[6] = y + scale * (cy * c - cx * s);
        quad[7] = 0;
    }
}

}  // namespace Wz
