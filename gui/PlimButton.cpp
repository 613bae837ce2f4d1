/*
 * Draws a flat plate in a colour that chases a target. The pointer handlers only store the target,
 * and Render moves the drawn colour one step towards it, so only the atomic target passes between
 * the interface thread and the render task. The caption is handed once to the manager's static
 * text, which draws it from then on.
 */
#include "gui/PlimButton.h"

#include <GL/glew.h>

#include "gui/Font.h"
#include "gui/Manager.h"
#include "gui/Shapes.h"
#include "gui/StaticText.h"

namespace Wz {

namespace {
constexpr Vec4 kIdleColour{0.3f, 0.3f, 0.3f, 0.2f};
constexpr Vec4 kHoverColour{0.8f, 0.4f, 0.1f, 0.3f};
}  // namespace

const Vec4 PlimButton::buttonColour{0.8f, 0.8f, 0.8f, 1.0f};

PlimButton::PlimButton(Manager* manager, const char* name, Callback callback, void* userData,
                       float x, float y, float width, float height, int helpId)
    : Button(manager, name, callback, userData, x, y, width, height, helpId) {}

void PlimButton::Render() const {
    EaseTowards(m_colour, m_targetColour.Load());
    glColor4f(m_colour.r, m_colour.g, m_colour.b, m_colour.a);
    DrawBlendedQuad(m_bounds.m_min.x, m_bounds.m_min.y, m_bounds.m_max.x, m_bounds.m_max.y);
}

void PlimButton::MouseEntered() {
    m_targetColour.Store(kHoverColour);
    Button::MouseEntered();
}

void PlimButton::MouseExited() {
    m_targetColour.Store(kIdleColour);
    Button::MouseExited();
}

void PlimButton::FinalPosition() {
    const Font* font = m_manager->GetFont();
    if (!font) return;
    Bounds world;
    GetWorldBounds(world);
    const float cx = 0.5f * (world.m_min.x + world.m_max.x);
    const float cy = 0.5f * (world.m_min.y + world.m_max.y);
    const float x = cx - 0.5f * font->GetStringWidth(m_name.c_str());
    const float y = cy - 0.25f * font->LineHeight() - 0.5f * font->Descender();
    // The entry keeps this pointer and reads the colour when it draws, so the colour has to
    // outlive the entry; a static member does.
    m_manager->GetStaticText()->Add(m_name.c_str(), x, y, &buttonColour);
}

}  // namespace Wz
