// A slider whose thumb a textured slider renderer draws: the element keeps the slider's feel,
// tells its record where the thumb is on the track, and draws the track into the label layer.
#pragma once

#include <mutex>

#include "gui/Slider.h"

namespace Wz {

class TexturedSliderRenderer;

class TexturedSlider : public Slider {
public:
    /// Interface thread, during layout: a visible record of the renderer's showing the image's
    /// rectangle around (textureX, textureY) with the half sizes.
    TexturedSlider(Manager* manager, TexturedSliderRenderer* renderer, float textureX, float textureY,
                   float halfWidth, float halfHeight, int parameterIndex, float x, float y,
                   float width, float height, Orientation orientation);

    /// The renderer draws the thumb.
    void Render() const override {}
    /// Interface thread: as a control, then the thumb moves.
    void ParameterChange(const AudioUnitParameter& parameter, float value) override;
    /// Render task, after layout: the track from the world box, and the thumb on it.
    void FinalPosition() override;
    void DrawLabel(const Font* font) const override;
    void SetVisible(bool visible) override;

private:
    void PlaceThumb();

    TexturedSliderRenderer* m_renderer;
    int m_index;
    // The track is set by the render task while the interface thread may already move the
    // thumb (the first parameter changes come as the editor opens): whichever places the thumb
    // last sees both the track and the value.
    std::mutex m_placing;
    float m_trackX = 0;
    float m_trackY = 0;
    float m_trackLength = 0;
    float m_thumbOffset;
};

}  // namespace Wz
