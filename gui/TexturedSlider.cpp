/*
 * Connects a slider control to a thumb record in a shared renderer. The constructor takes a
 * record, fills it and shows it; after that, value changes and the final layout both go through
 * PlaceThumb, which turns track and value into a position.
 */
#include "gui/TexturedSlider.h"

#include "gui/Bounds.h"
#include "gui/CommonDrawLabel.h"
#include "gui/TexturedSliderRenderer.h"

namespace Wz {

TexturedSlider::TexturedSlider(Manager* manager, TexturedSliderRenderer* renderer, float textureX,
                               float textureY, float halfWidth, float halfHeight, int parameterIndex,
                               float x, float y, float width, float height, Orientation orientation)
    : Slider(manager, parameterIndex, x, y, width, height, orientation), m_renderer(renderer),
      m_index(renderer->Add()),
      m_thumbOffset(0.5f * (orientation == Horizontal ? halfWidth : halfHeight)) {
    m_renderer->Setup(m_index, textureX, textureY, halfWidth, halfHeight);
    m_renderer->SetVisible(m_index, true);
}

// Call with m_placing held: it reads the track fields, and it can't take the lock itself because
// its callers already own it and std::mutex is not recursive.
void TexturedSlider::PlaceThumb() {
    const float along = m_trackLength * GetValue() - m_thumbOffset;
    if (m_orientation == Horizontal)
        m_renderer->SetPosition(m_index, m_trackX + along, m_trackY);
    else
        m_renderer->SetPosition(m_index, m_trackX, m_trackY + along);
}

void TexturedSlider::ParameterChange(const AudioUnitParameter& parameter, float value) {
    Slider::ParameterChange(parameter, value);
    // Until FinalPosition has run the track length is 0, so a thumb placed here is provisional;
    // FinalPosition places it again from the current value.
    std::lock_guard<std::mutex> guard(m_placing);
    PlaceThumb();
}

void TexturedSlider::FinalPosition() {
    Bounds world;
    GetWorldBounds(world);
    std::lock_guard<std::mutex> guard(m_placing);
    m_trackX = world.m_min.x;
    m_trackY = world.m_min.y;
    m_trackLength = m_orientation == Horizontal ? world.m_max.x - world.m_min.x : world.m_max.y - world.m_min.y;
    PlaceThumb();
}

void TexturedSlider::DrawLabel(const Font*) const {
    Bounds world;
    GetWorldBounds(world);
    CommonDrawLabel(world, m_orientation);
}

void TexturedSlider::SetVisible(bool visible) {
    Slider::SetVisible(visible);
    // Render draws nothing here, so hiding the control alone would leave the thumb on screen.
    m_renderer->SetVisible(m_index, visible);
}

}  // namespace Wz
