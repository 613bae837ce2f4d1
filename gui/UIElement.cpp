/*
 * Links an element to its manager and derives its geometry from the box that its kind reports
 * through ExtendBounds.
 */
#include "gui/UIElement.h"

#include "gui/Bounds.h"
#include "gui/Group.h"
#include "gui/Manager.h"
#include "platform/x11/MouseTrackingRegion.h"

namespace Wz {

UIElement::UIElement(Manager* manager) : m_manager(manager) { manager->AddElement(this); }

void UIElement::SetVisible(bool visible) {
    m_visible.store(visible, std::memory_order_relaxed);
    // Elements without a tracking region only store the flag.
    if (m_trackingRegion) m_trackingRegion->SetEnabled(visible);
}

void UIElement::GetWorldBounds(Bounds& box) const {
    ExtendBounds(box);
    // The box is in the parent's coordinates, so the parent converts it; a root element's is
    // already final.
    if (m_parent) m_parent->TransformBounds(box);
}

float UIElement::GetWidth() const {
    Bounds box;
    ExtendBounds(box);
    return box.m_max.x - box.m_min.x;
}

float UIElement::GetHeight() const {
    Bounds box;
    ExtendBounds(box);
    return box.m_max.y - box.m_min.y;
}

}  // namespace Wz
