// A numeric entry field bound to a parameter: it shows the effect's display text of the value
// (or the value through the skin's format, for values not shown by name), and after a click
// takes typed numbers: a leading minus, digits and one full stop, at most 15 characters,
// backspace; return or enter applies the number in the parameter's own units, limited to its
// range. Other keys go on to the host. Drawn here as an outline, yellow while focused.
#pragma once

#include <atomic>
#include <string>

#include "gui/Control.h"
#include "gui/NumberFormat.h"

namespace Wz {

class TextField : public Control {
public:
    /// The text's room: 15 characters and the terminator.
    static constexpr int kTextBytes = 16;

    /// Interface thread: a box of width × height at (x, y) of the parent. A format that is
    /// not one floating-point conversion is reported and not used.
    TextField(Manager* manager, int parameterIndex, float x, float y, float width, float height,
              const std::string& format);

    /// Render task: brings the text up to date (reformatted when the value changed while not
    /// editing), then DoRender. Nothing without a text-field font.
    void Render() const override;
    /// Interface thread: keys reach the editor, and this field has the keyboard focus.
    void MouseDown(const Point& p, uint32_t modifiers) override;
    /// Interface thread: true when the character was used. Return and enter apply typed
    /// text; a key the field does not take leaves the text as it is.
    bool Keypress(char character) override;
    /// Interface thread: unconfirmed text is dropped; the value shows again.
    void LostFocus() override;

    /// Any thread: whether typed text is shown, and a copy of the text.
    bool IsEditing() const { return m_cursor.load(std::memory_order_relaxed) >= 0; }
    std::string GetText() const;

protected:
    /// Render task: the look, with the text up to date and measured.
    virtual void DoRender() const;
    /// Render task: the text right-aligned in the box, in the current colour.
    void DrawText() const;
    bool HasFocus() const;

    void SetText(const char* text) const;
    /// The typed number, limited to the parameter's range, to the effect and the host.
    void Confirm();
    void LeaveEditing();

    // The index of the last typed character, -1 while not editing.
    std::atomic<int> m_cursor{-1};
    NumberFormat m_format;
    // The display text, or the typed text while editing. The render task writes it while not
    // editing, a key press while editing (and at its start): one character at a time.
    mutable std::atomic<char> m_text[kTextBytes] = {};
    // The value the text was made from; 1e30 makes the next frame reformat.
    mutable std::atomic<float> m_shownValue{1e30f};
    // The cursor m_textWidth was measured for; leaving editing resets it.
    mutable std::atomic<int> m_measuredCursor{-1};
    mutable float m_textWidth = 0;  // render task only
};

}  // namespace Wz
