// Draws every knob of one kind: the same square region of one image, rotated to show each
// knob's value, all in one vertex array, lit through the knob program by the moving light.
#pragma once

#include <atomic>

#include "gui/TexturedQuadRenderer.h"

namespace Wz {

/// One knob's record. Written by the interface thread, read by the render task.
struct PlimKnobRenderInfo {
    std::atomic<float> x{0};      // surface position of the centre
    std::atomic<float> y{0};
    std::atomic<float> scale{0};  // half the side of the quad
    std::atomic<float> angle{0};  // radians, clockwise from straight up
    std::atomic<bool> visible{false};
    std::atomic<bool> changed{false};  // since the render task last built its quad
};

class TexturedKnobRenderer : public TexturedQuadRendererOf<PlimKnobRenderInfo> {
public:
    /// Interface thread, during layout. The region is in texels, y from the image's top row.
    TexturedKnobRenderer(Manager* manager, Texture* texture, Texture* normalMap, float regionX,
                         float regionY, float regionSize);

    // ---- interface thread ----------------------------------------------------------------
    /// An index never given out does nothing.
    void SetPosition(int index, float x, float y, float scale);
    void SetAngle(int index, float angle);

    /// Render task, GL set-up, after every control has its position.
    void InitialiseRendering() override;

protected:
    void WriteQuad(size_t index, float* quad) const override;

private:
    float m_corners[4][4] = {};  // x, y, s, t of the unrotated corners
    float m_regionX;
    float m_regionY;
    float m_regionSize;
};

}  // namespace Wz
