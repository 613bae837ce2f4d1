// A menu of a parameter's values (the value is the item index): a press opens the menu with
// the current item's row over the control, the drag highlights the row under the pointer and
// the release over a row chooses it; a release outside leaves the value. The items are the
// parameter's value texts. Drawn here in green; the editor's look is KpDropDown's.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "gui/Control.h"

namespace Wz {

class Font;

class DropDown : public Control {
public:
    /// Interface thread: a box of width × height at (x, y) of the parent; the items are the
    /// effect's value texts of the parameter (none when it has none).
    DropDown(Manager* manager, int parameterIndex, float x, float y, float width, float height);

    /// Render task: the closed control, in the parent's coordinates.
    void Render() const override;
    /// Render task: the open menu, in the parent's coordinates.
    void RenderPass2() const override;
    /// Interface thread. Without items, or without height, there is no menu to open.
    void MouseDown(const Point& p, uint32_t modifiers) override;
    void MouseDrag(const Point& p, uint32_t modifiers) override;
    void MouseUp(const Point& p, uint32_t modifiers) override;

    const std::vector<std::string>& GetItems() const { return m_items; }
    /// The highlighted row while the menu is open, -1 while it is closed.
    int GetHighlight() const { return m_highlight.load(std::memory_order_relaxed); }

protected:
    /// The item the parameter's value names, limited to the items (0 without items).
    int CurrentItem() const;
    /// With the text-field font, in the current colour: the current item centred on the box.
    void DrawCurrentItem() const;
    /// With the text-field font: every item's row, the highlighted one in its own grey or
    /// colour.
    void DrawItems(const float highlighted[3], const float other[3]) const;
    bool IsOpen() const { return GetHighlight() >= 0; }
    /// Whether p (surface coordinates) lies in the open menu; the far edges count when
    /// closedRange.
    bool InMenu(const Point& p, bool closedRange) const;

    std::vector<std::string> m_items;  // fixed once made
    std::atomic<int> m_highlight{-1};
    // The open menu: its bottom-left corner on the surface and in the parent's coordinates.
    std::atomic<float> m_menuX{0}, m_menuY{0}, m_menuWidth{0}, m_menuHeight{0};
    std::atomic<float> m_menuLocalX{0}, m_menuLocalY{0};
    std::atomic<float> m_itemHeight{0};
};

}  // namespace Wz
