// Draws every slider thumb of one kind: a rectangle of one image per thumb, moved along its
// track, all in one vertex array, lit through the thumb program by the moving light. Texture
// y grows with screen y, so a thumb shows its image mirrored top to bottom.
#pragma once

#include <atomic>

#include "gui/TexturedQuadRenderer.h"

namespace Wz {

/// One thumb's record. Written by the interface thread, read by the render task.
struct SliderRenderInfo {
    std::atomic<float> x{0};  // surface position of the centre
    std::atomic<float> y{0};
    std::atomic<float> halfWidth{0};  // of the quad, in pixels
    std::atomic<float> halfHeight{0};
    std::atomic<float> textureX{0};  // centre of the image region, in texels
    std::atomic<float> textureY{0};
    std::atomic<bool> visible{false};
    std::atomic<bool> changed{false};  // since the render task last built its quad
};

class TexturedSliderRenderer : public TexturedQuadRendererOf<SliderRenderInfo> {
public:
    /// Interface thread, during layout.
    TexturedSliderRenderer(Manager* manager, Texture* texture, Texture* normalMap)
        : TexturedQuadRendererOf(manager, texture, normalMap) {}

    // ---- interface thread ----------------------------------------------------------------
    /// The thumb's image region and size. An index never given out does nothing.
    void Setup(int index, float textureX, float textureY, float halfWidth, float halfHeight);
    void SetPosition(int index, float x, float y);

    /// Render task, GL set-up, after every control has its position. Without thumbs there is
    /// no vertex array and nothing is drawn.
    void InitialiseRendering() override;

protected:
    void WriteQuad(size_t index, float* quad) const override;
};

}  // namespace Wz
