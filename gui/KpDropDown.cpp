/*
 * Supplies the colours and rectangles of the drop-down, while the inherited DrawCurrentItem and
 * DrawItems put the entries on them. The open menu waits for the second pass, so that it covers
 * elements drawn in the first.
 */
#include "gui/KpDropDown.h"

#include <GL/glew.h>

#include "gui/Shapes.h"

void KpDropDown::DrawLabel(const Wz::Font*) const {
    Wz::Bounds world;
    GetWorldBounds(world);
    glColor3f(0.8f, 0.8f, 0.85f);
    Wz::DrawQuad(world.m_min.x, world.m_min.y, world.m_max.x, world.m_max.y);
}

void KpDropDown::Render() const {
    if (!IsVisible()) return;
    glColor3f(0.1f, 0.1f, 0.1f);
    DrawCurrentItem();
}

void KpDropDown::RenderPass2() const {
    if (!IsVisible() || !IsOpen()) return;
    // Relaxed loads keep each of the four values whole but promise no order among them.
    const float x = m_menuLocalX.load(std::memory_order_relaxed);
    const float y = m_menuLocalY.load(std::memory_order_relaxed);
    glColor4f(0.6f, 0.6f, 0.6f, 0.95f);
    Wz::DrawBlendedQuad(x, y, x + m_menuWidth.load(std::memory_order_relaxed),
                        y + m_menuHeight.load(std::memory_order_relaxed));
    static const float kHighlighted[3] = {1, 1, 1}, kOther[3] = {0.1f, 0.1f, 0.1f};
    DrawItems(kHighlighted, kOther);
}
