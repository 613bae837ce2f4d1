// A container of elements placed at an offset in its parent. It does not own its children:
// every element belongs to the manager.
#pragma once

#include <vector>

#include "gui/UIElement.h"
#include "gui/Vec3.h"

namespace Wz {

class Group : public UIElement {
public:
    explicit Group(Manager* manager) : UIElement(manager) {}

    /// Interface thread. The element joins the group and takes on its visibility.
    void AddChild(UIElement* element);
    /// Moves both corners of box by this group's offset and every enclosing group's.
    void TransformBounds(Bounds& box) const;

    /// Render task: every child's Render (or RenderPass2), in order, moved by m_position. Each
    /// child decides for itself whether it draws while hidden.
    void Render() const override;
    void RenderPass2() const override;
    /// The children's box, offset by m_position.
    void ExtendBounds(Bounds& box) const override;
    /// None while hidden; otherwise the first child, in order, hit by p less the offset.
    UIElement* HitTest(const Point& p) override;
    /// The group's own flag, then every child's.
    void SetVisible(bool visible) override;

    const std::vector<UIElement*>& GetChildren() const { return m_children; }
    const Vec3& GetPosition() const { return m_position; }
    /// Interface thread, while the interface is built.
    void SetPosition(const Vec3& position) { m_position = position; }

protected:
    std::vector<UIElement*> m_children;
    Vec3 m_position;
};

}  // namespace Wz
