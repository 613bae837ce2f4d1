/*
 * Passes drawing, box and hit queries down to the children and translates between the group's
 * coordinates and its parent's on the way. Drawing adds the offset through the matrix stack, boxes
 * gain it on the way up and points lose it on the way down, so nested offsets add up by
 * themselves.
 */
#include "gui/Group.h"

#include <GL/glew.h>

#include "gui/Bounds.h"

namespace Wz {

void Group::Render() const {
    glPushMatrix();
    glTranslatef(m_position.x, m_position.y, m_position.z);
    for (const UIElement* child : m_children) child->Render();
    glPopMatrix();
}

void Group::RenderPass2() const {
    glPushMatrix();
    glTranslatef(m_position.x, m_position.y, m_position.z);
    for (const UIElement* child : m_children) child->RenderPass2();
    glPopMatrix();
}

void Group::AddChild(UIElement* element) {
    m_children.push_back(element);
    element->m_parent = this;
    // A nested group hands the flag on to its own children in turn.
    element->SetVisible(IsVisible());
}

void Group::TransformBounds(Bounds& box) const {
    // Starts with this group: an offset of 10 here and 100 in the parent move the box by 110.
    for (const Group* g = this; g; g = g->m_parent) box.Offset(g->m_position);
}

void Group::ExtendBounds(Bounds& box) const {
    Bounds children;
    for (const UIElement* child : m_children) child->ExtendBounds(children);
    children.Offset(m_position);
    box.Expand(children);
}

UIElement* Group::HitTest(const Point& p) {
    if (!IsVisible()) return nullptr;
    const Point local{p.x - m_position.x, p.y - m_position.y};
    for (UIElement* child : m_children)
        if (UIElement* hit = child->HitTest(local)) return hit;
    return nullptr;
}

void Group::SetVisible(bool visible) {
    UIElement::SetVisible(visible);
    for (UIElement* child : m_children) child->SetVisible(visible);
}

}  // namespace Wz
