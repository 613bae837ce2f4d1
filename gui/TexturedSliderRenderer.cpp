/*
 * Turns thumb records into upright textured quads for the shared quad renderer. Setup gives a
 * record its image rectangle and SetPosition its centre; both flag it, and the base's next Update
 * calls WriteQuad. Thumbs may show different parts of the image, so texture coordinates are worked
 * out per record.
 */
#include "gui/TexturedSliderRenderer.h"

#include "gui/RendererShaders.h"

namespace Wz {

void TexturedSliderRenderer::Setup(int index, float textureX, float textureY, float halfWidth,
                                   float halfHeight) {
    SliderRenderInfo* thumb = Record(index);
    if (!thumb) return;
    thumb->textureX.store(textureX, std::memory_order_relaxed);
    thumb->textureY.store(textureY, std::memory_order_relaxed);
    thumb->halfWidth.store(halfWidth, std::memory_order_relaxed);
    thumb->halfHeight.store(halfHeight, std::memory_order_relaxed);
    // The release store pairs with the acquire in TakeQuadChange, so a rebuild that sees the flag
    // also sees these four values.
    MarkChanged(*thumb);
}

void TexturedSliderRenderer::SetPosition(int index, float x, float y) {
    SliderRenderInfo* thumb = Record(index);
    if (!thumb) return;
    thumb->x.store(x, std::memory_order_relaxed);
    thumb->y.store(y, std::memory_order_relaxed);
    MarkChanged(*thumb);
}

void TexturedSliderRenderer::InitialiseRendering() {
    // The records' quads are written during this call, so the image size must be known by now.
    InitialiseQuads("slider", kSliderVertexShader, kSliderFragmentShader);
}

void TexturedSliderRenderer::WriteQuad(size_t index, float* quad) const {
    static constexpr float kSigns[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    const SliderRenderInfo& thumb = m_records[index];
    const float x = thumb.x.load(std::memory_order_relaxed), y = thumb.y.load(std::memory_order_relaxed);
    const float hw = thumb.halfWidth.load(std::memory_order_relaxed);
    const float hh = thumb.halfHeight.load(std::memory_order_relaxed);
    const float tx = thumb.textureX.load(std::memory_order_relaxed);
    const float ty = thumb.textureY.load(std::memory_order_relaxed);
    // The corner normals (a, -b) tilt the map outwards towards the corners, flat at the centre.
    for (int i = 0; i < 4; ++i, quad += kFloatsPerVertex) {
        const float a = kSigns[i][0], b = kSigns[i][1];
        // The half sizes serve both image and surface: with tx = 32, hw = 16 and a 128-wide image,
        // s runs from 16/128 to 48/128 across a quad 32 units wide, one texel per unit.
        quad[0] = (tx + a * hw) / ImageWidth();
        quad[1] = (ty + b * hh) / ImageHeight();
        quad[2] = a;
        quad[3] = -b;
        quad[4] = 0;
        quad[5] = x + a * hw;
        quad[6] = y + b * hh;
        quad[7] = 0;
    }
}

}  // namespace Wz
