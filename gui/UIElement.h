// The base of every element of the editor's interface: a node of the element tree, owned by
// the manager that created it, placed in at most one group, with its visibility and its mouse
// tracking region. The operations do nothing here; the element kinds override them.
#pragma once

#include <atomic>
#include <cstdint>

#include "adaptor/AudioUnitTypes.h"
#include "platform/Point.h"

namespace Wz {

class Font;
class Group;
class Manager;
class MouseTrackingRegion;
struct Bounds;

class UIElement {
public:
    /// Interface thread. Registers the new element with the manager (which lists elements in
    /// creation order and deletes them).
    explicit UIElement(Manager* manager);
    virtual ~UIElement() = default;
    UIElement(const UIElement&) = delete;
    UIElement& operator=(const UIElement&) = delete;

    // ---- drawing (render task) --------------------------------------------------------
    virtual void Render() const {}
    /// The overlay pass, drawn after every effect.
    virtual void RenderPass2() const {}
    /// Folds the element's box (in its parent's coordinates) into box.
    virtual void ExtendBounds(Bounds& /*box*/) const {}

    // ---- input (interface thread); points in surface coordinates ------------------------
    virtual void MouseDown(const Point& /*p*/, uint32_t /*modifiers*/) {}
    virtual void MouseDrag(const Point& /*p*/, uint32_t /*modifiers*/) {}
    virtual void MouseUp(const Point& /*p*/, uint32_t /*modifiers*/) {}
    virtual void MouseEntered() {}
    virtual void MouseExited() {}
    /// value: the changed parameter's new value in its own units.
    virtual void ParameterChange(const AudioUnitParameter& /*parameter*/, float /*value*/) {}
    /// The element hit by a point of its parent's coordinates, or none.
    virtual UIElement* HitTest(const Point& /*p*/) { return nullptr; }
    virtual void CreateTrackingRegions() {}
    /// Render task, once after layout, before anything draws.
    virtual void FinalPosition() {}
    virtual void InitialiseRendering() {}
    /// Render task: the element's part of the label layer.
    virtual void DrawLabel(const Font* /*font*/) const {}
    /// A character typed while the element has the keyboard focus; true when it was used.
    virtual bool Keypress(char /*character*/) { return false; }
    virtual void LostFocus() {}
    /// Stores the flag and enables or disables the element's tracking region to match.
    virtual void SetVisible(bool visible);
    /// Whether a change of the modifier keys in the middle of a press ends the gesture and
    /// starts it again at the current point with the new modifiers. Elements whose press
    /// fires or toggles something say no: they would act twice in one press.
    virtual bool RestartsGestureOnModifierChange() const { return false; }

    // ---- geometry -------------------------------------------------------------------------
    /// Folds the element's box in surface coordinates into box (its own box when box is empty).
    void GetWorldBounds(Bounds& box) const;
    /// Of the element's own box (no parent offset).
    float GetWidth() const;
    float GetHeight() const;

    Manager* GetManager() const { return m_manager; }
    Group* GetParent() const { return m_parent; }
    /// Interface thread writes, the render task reads.
    bool IsVisible() const { return m_visible.load(std::memory_order_relaxed); }
    MouseTrackingRegion* GetTrackingRegion() const { return m_trackingRegion; }

protected:
    friend class Group;
    friend class Manager;

    Manager* m_manager;
    Group* m_parent = nullptr;
    std::atomic<bool> m_visible{true};
    MouseTrackingRegion* m_trackingRegion = nullptr;
};

}  // namespace Wz
