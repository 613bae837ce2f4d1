// Level meters: each a dark box with one image strip revealed from the bottom up as far as its
// level reaches, at full size, so that the strip's colours stay at fixed heights.
#pragma once

#include <atomic>
#include <vector>

#include "gui/Effect.h"

namespace Wz {

class Manager;
class Texture;

class TexturedMeters : public Effect {
public:
    struct RenderInfo {
        float x = 0;  // bottom-left corner, surface coordinates
        float y = 0;
        const std::atomic<float>* level = nullptr;  // normally a field of the effect's DataToGui
    };

    /// Interface thread, during layout (the manager owns it once added). The region's top-left corner is in texels, y from the
    /// image's top row; width and height are those of the region and of every meter.
    TexturedMeters(Manager* manager, Texture* texture, float regionX, float regionY, float width,
                   float height);

    /// Interface thread, during layout. The level, read every frame, must outlive the manager.
    void Add(float x, float y, const std::atomic<float>& level);

    /// Render task, 2-D pass: levels are taken as 0..1; below 0, and not a number, is empty.
    void Render2d() override;

private:
    std::vector<RenderInfo> m_meters;
    Texture* m_texture;
    float m_regionX;
    float m_regionY;
    float m_meterWidth;
    float m_meterHeight;
};

}  // namespace Wz
