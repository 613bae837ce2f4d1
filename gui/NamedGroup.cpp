/*
 * Draws a group inside a line frame whose top edge leaves a gap for the title, and changes the
 * frame's colour while the mouse is over it. FinalPosition computes the outline once the layout is
 * known and hands the title to the manager's static text. The mouse handlers only store a target
 * colour; Render eases the drawn colour towards it.
 */
#include "gui/NamedGroup.h"

#include <GL/glew.h>

#include "gui/Bounds.h"
#include "gui/Font.h"
#include "gui/Manager.h"
#include "gui/StaticText.h"

namespace Wz {

Vec4 NamedGroup::ms_activeTargetColour{0.5f, 0.8f, 1.0f, 0.6f};
Vec4 NamedGroup::ms_inactiveTargetColour{0.5f, 0.5f, 0.5f, 0.5f};

NamedGroup::NamedGroup(Manager* manager, const char* name, float margin)
    : Group(manager),
      m_name(name ? name : ""),
      m_margin(margin),
      m_colour(ms_inactiveTargetColour),
      m_targetColour(ms_inactiveTargetColour) {}

void NamedGroup::ExtendBounds(Bounds& box) const {
    Bounds children;
    for (const UIElement* child : m_children) child->ExtendBounds(children);
    // The margin is added in the group's own coordinates, before the offset moves the box into the
    // parent's.
    children.m_min.x -= m_margin;
    children.m_min.y -= m_margin;
    children.m_max.x += m_margin;
    children.m_max.y += m_margin;
    children.Offset(m_position);
    box.Expand(children);
}

void NamedGroup::FinalPosition() {
    Bounds world;
    GetWorldBounds(world);
    const float titleX = m_margin + world.m_min.x;
    float titleWidth = 0;
    if (const Font* font = m_manager->GetFont()) {
        const float titleY = world.m_max.y - 0.25f * font->LineHeight() - 0.5f * font->Descender();
        StaticText* text = m_manager->GetStaticText();
        const int index = text->Add(m_name.c_str(), titleX, titleY, &m_colour);
        text->SetVisible(index, IsVisible());
        m_textIndex.store(index, std::memory_order_relaxed);
        titleWidth = font->GetStringWidth(m_name.c_str());
    }
    // The frame is known on the surface; it is drawn inside the parent's transform.
    Bounds origin(0, 0, 0, 0);
    if (m_parent) m_parent->TransformBounds(origin);
    // World position of the parent's origin: with the parent at 100, a left edge at 120 is stored
    // as 20.
    const float dx = origin.m_min.x, dy = origin.m_min.y;
    const float x0 = world.m_min.x - dx, y0 = world.m_min.y - dy;
    const float x1 = world.m_max.x - dx, y1 = world.m_max.y - dy;
    const float left = titleX - dx, right = titleX + titleWidth - dx;
    // Six points from the title's left end round to its right end. Without a font the width is 0,
    // both ends meet and the frame is closed.
    const float outline[12] = {left, y1, x0, y1, x0, y0, x1, y0, x1, y1, right, y1};
    std::copy(outline, outline + 12, m_outline);
}

void NamedGroup::Render() const {
    if (!IsVisible()) return;
    Group::Render();
    // One step per frame, after the children are drawn.
    EaseTowards(m_colour, m_targetColour.Load());
    glColor4f(m_colour.r, m_colour.g, m_colour.b, m_colour.a);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, m_outline);
    glDrawArrays(GL_LINE_STRIP, 0, 6);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_BLEND);
}

void NamedGroup::MouseEntered() { m_targetColour.Store(ms_activeTargetColour); }

void NamedGroup::MouseExited() { m_targetColour.Store(ms_inactiveTargetColour); }

void NamedGroup::CreateTrackingRegions() { m_manager->CreateTrackingRegion(this, nullptr); }

void NamedGroup::SetVisible(bool visible) {
    Group::SetVisible(visible);
    // The title is no child of the group, so it is switched separately. Before FinalPosition there
    // is no index to use; that method applies IsVisible itself.
    const int index = GetTextIndex();
    if (m_manager->GetFont() && index >= 0) m_manager->GetStaticText()->SetVisible(index, visible);
}

}  // namespace Wz
