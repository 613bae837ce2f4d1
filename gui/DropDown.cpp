/*
 * Shows a parameter's value texts as a pop-up menu and writes the chosen row's index as the value.
 * MouseDown computes the menu's place twice, on the surface for hit tests and in the parent's
 * coordinates for drawing, and m_highlight doubles as the open flag. The interface thread writes
 * this state and the render task reads it through atomics. Rows count from the top while y grows
 * upwards, so row 0 has the highest y.
 */
#include "gui/DropDown.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "adaptor/AudioUnitTypes.h"
#include "adaptor/OrnuAuBase.h"
#include "gui/Font.h"
#include "gui/Manager.h"
#include "gui/Shapes.h"

namespace Wz {

namespace {
// The room of one item's text, terminator included.
constexpr size_t kItemBytes = 128;

float Load(const std::atomic<float>& f) { return f.load(std::memory_order_relaxed); }
}  // namespace

DropDown::DropDown(Manager* manager, int parameterIndex, float x, float y, float width, float height)
    : Control(manager, parameterIndex) {
    m_bounds = Bounds(x, y, x + width, y + height);
    OrnuAuBase* effect = m_param.GetOwner();
    ParameterValueStrings strings;
    unsigned long size = sizeof strings;
    // Every failure here leaves m_items empty, and MouseDown then opens no menu.
    if (!effect || AudioUnitGetProperty(effect, kAudioUnitProperty_ParameterValueStrings,
                                        kAudioUnitScope_Global, uint32_t(parameterIndex),
                                        &strings, &size) != noErr)
        return;
    for (const std::string& s : strings) {
        std::string item = s.substr(0, kItemBytes - 1);
        // ASCII only: anything else becomes a question mark, as a lossy conversion gives.
        for (char& c : item)
            if (static_cast<unsigned char>(c) > 127) c = '?';
        // Cut at an embedded terminator, since the text is later drawn as a C string; without one,
        // find gives npos and the whole item stays.
        m_items.push_back(item.substr(0, item.find('\0')));
    }
}

int DropDown::CurrentItem() const {
    const float value = m_param.GetValue();
    // The max keeps the unsigned subtraction from wrapping when there are no items. With 5 items
    // last is 4, so a value of 2.7 gives item 2 and 9 gives item 4.
    const float last = float(std::max<size_t>(m_items.size(), 1) - 1);
    // Clamped before the truncation, which is undefined for values outside int.
    return std::isnan(value) ? 0 : int(std::clamp(value, 0.0f, last));
}

void DropDown::MouseDown(const Point& p, uint32_t modifiers) {
    Bounds world;
    GetWorldBounds(world);
    const float h = world.m_max.y - world.m_min.y;
    const int n = int(m_items.size());
    if (n > 0 && h > 0) {
        const int current = CurrentItem();
        // Puts the current row exactly over the control. With 5 items, current 1, h 20 and the
        // control's bottom at 100, the menu starts at 100 - 3 * 20 = 40 and row 1 spans 100 to
        // 120.
        float menuY = world.m_min.y - float(n - current - 1) * h;
        float localY = m_bounds.m_min.y + (menuY - world.m_min.y);
        if (menuY < 0) {  // below the surface: up to its bottom edge
            // Both origins must rise by the same amount, or the drawn rows and the hit-tested rows
            // would part: a menuY of -20 lifts localY by 20.
            localY -= menuY;
            menuY = 0;
        }
        m_itemHeight = h;
        m_menuX = world.m_min.x;
        m_menuY = menuY;
        m_menuWidth = world.m_max.x - world.m_min.x;
        m_menuHeight = float(n) * h;
        m_menuLocalX = m_bounds.m_min.x;
        m_menuLocalY = localY;
        m_highlight = current;  // last: the render task draws the menu from now on
    }
    // Runs even when no menu opened, so the edit gesture that MouseUp ends has been started.
    Control::MouseDown(p, modifiers);
}

bool DropDown::InMenu(const Point& p, bool closedRange) const {
    const float dx = p.x - Load(m_menuX), dy = p.y - Load(m_menuY);
    const float w = Load(m_menuWidth), h = Load(m_menuHeight);
    if (dx < 0 || dy < 0) return false;
    return closedRange ? dx <= w && dy <= h : dx < w && dy < h;
}

void DropDown::MouseDrag(const Point& p, uint32_t) {
    // Outside the menu the last highlighted row stays. The InMenu test also keeps dy within the
    // height, so the row below cannot be negative.
    if (!IsOpen() || !InMenu(p, true)) return;
    const float dy = p.y - Load(m_menuY);
    // At the exact bottom edge the quotient reaches the item count.
    const int row = int((Load(m_menuHeight) - dy) / Load(m_itemHeight));
    m_highlight = std::min(row, int(m_items.size()) - 1);
}

void DropDown::MouseUp(const Point& p, uint32_t modifiers) {
    const int chosen = GetHighlight();
    // The value is written before Control::MouseUp so that it falls inside the edit gesture.
    // Without an open menu chosen is -1 and nothing is written.
    if (chosen >= 0 && InMenu(p, false)) m_param.SetValue(nullptr, nullptr, float(chosen));
    m_highlight = -1;
    Control::MouseUp(p, modifiers);
}

void DropDown::DrawCurrentItem() const {
    const Font* font = m_manager->GetTextFieldFont();
    // CurrentItem answers 0 for an empty list too, so the list must be checked before it is
    // indexed.
    if (!font || m_items.empty()) return;
    const char* text = m_items[size_t(CurrentItem())].c_str();
    const float cx = 0.5f * (m_bounds.m_min.x + m_bounds.m_max.x);
    font->Draw(text, cx - 0.5f * font->GetStringWidth(text), m_bounds.m_min.y + 2);
}

void DropDown::DrawItems(const float highlighted[3], const float other[3]) const {
    const Font* font = m_manager->GetTextFieldFont();
    if (!font) return;
    const int n = int(m_items.size());
    // Read once, so one pass compares all rows with the same highlight even if the interface
    // thread moves it meanwhile.
    const int highlight = GetHighlight();
    const float cx = Load(m_menuLocalX) + 0.5f * Load(m_menuWidth);
    for (int i = 0; i < n; ++i) {
        const float* c = i == highlight ? highlighted : other;
        glColor3f(c[0], c[1], c[2]);
        const char* text = m_items[size_t(i)].c_str();
        // Item 0 goes to the top: with 5 rows of height 20 its text starts 4 * 20 + 1 above the
        // menu's bottom.
        const float y = Load(m_menuLocalY) + float(n - 1 - i) * Load(m_itemHeight) + 1;
        font->Draw(text, cx - 0.5f * font->GetStringWidth(text), y);
    }
}

void DropDown::Render() const {
    glColor3f(0, 1, 0);
    DrawOutline(m_bounds);
    DrawCurrentItem();
}

void DropDown::RenderPass2() const {
    if (!IsOpen()) return;
    const float x = Load(m_menuLocalX), y = Load(m_menuLocalY);
    glColor3f(0, 0.5f, 0);
    DrawQuad(x, y, x + Load(m_menuWidth), y + Load(m_menuHeight));
    static const float kHighlighted[3] = {1, 1, 0}, kOther[3] = {0, 1, 0};
    DrawItems(kHighlighted, kOther);
}

}  // namespace Wz
