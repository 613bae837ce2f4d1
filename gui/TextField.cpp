#include "gui/TextField.h"

#include <GL/glew.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "gui/Font.h"
#include "gui/Manager.h"
#include "gui/Shapes.h"

namespace Wz {

namespace {
constexpr char kEnter = 3;
constexpr char kBackspace = 8;
constexpr char kReturn = 13;
constexpr float kNoValueShown = 1e30f;
// Typed characters go after the cursor while it is at most this: 15 characters in all.
constexpr int kLastCursorForTyping = TextField::kTextBytes - 3;
}  // namespace

TextField::TextField(Manager* manager, int parameterIndex, float x, float y, float width,
                     float height, const std::string& format)
    : Control(manager, parameterIndex), m_format(format) {
    m_bounds = Bounds(x, y, x + width, y + height);
}

std::string TextField::GetText() const {
    std::string text;
    for (const auto& c : m_text) {
        const char ch = c.load(std::memory_order_relaxed);
        if (!ch) break;
        text += ch;
    }
    return text;
}

void TextField::SetText(const char* text) const {
    int i = 0;
    for (; i < kTextBytes - 1 && text[i]; ++i) m_text[i].store(text[i], std::memory_order_relaxed);
    for (; i < kTextBytes; ++i) m_text[i].store(0, std::memory_order_relaxed);
}

void TextField::LeaveEditing() {
    m_cursor = -1;
    m_measuredCursor = -1;
    // The text shows the value again, in its own format, at the next frame: one is asked
    // for, since nothing else may draw one.
    m_shownValue = kNoValueShown;
    m_manager->NudgeGUI();
}

void TextField::MouseDown(const Point& p, uint32_t modifiers) {
    m_manager->SetUserFocusWindow();
    Control::MouseDown(p, modifiers);
    m_manager->SetKeyboardFocusElement(this);
}

bool TextField::Keypress(char character) {
    const int cursor = m_cursor;
    if (character == kEnter || character == kReturn) {
        // Without typed text there is nothing to apply (the shown text may be rounded).
        if (cursor >= 0) Confirm();
        return true;
    }
    const bool typing = character == kBackspace || character == '-' || character == '.' ||
                        (character >= '0' && character <= '9');
    // A key the field does not take leaves its text alone.
    if (!typing) return false;
    if (cursor < 0) SetText("");
    switch (character) {
        case kBackspace:
            if (cursor >= 0) {
                m_text[cursor].store(0, std::memory_order_relaxed);
                m_cursor = cursor - 1;
            }
            return true;
        case '-':
            if (cursor < 0) {
                m_text[0].store('-', std::memory_order_relaxed);
                m_cursor = 0;
            }
            return true;
        case '.':
            if (GetText().find('.') != std::string::npos) return true;
            break;
        default:
            break;
    }
    if (cursor <= kLastCursorForTyping) {
        m_text[cursor + 1].store(character, std::memory_order_relaxed);
        m_text[cursor + 2].store(0, std::memory_order_relaxed);
        m_cursor = cursor + 1;
    }
    return true;
}

void TextField::Confirm() {
    float value = 0;
    // Text that reads as no number stays, to be corrected.
    if (std::sscanf(GetText().c_str(), "%f", &value) != 1) return;
    // Outside its range a value has no normalised form (a hertz parameter's would be NaN)
    // and the effect would not expect it.
    const AudioUnitParameterInfo& info = m_param.ParamInfo();
    value = std::clamp(value, info.minValue, info.maxValue);
    m_manager->SetEditingParam(ParameterID());
    m_param.SetValue(nullptr, nullptr, value);
    m_manager->UnsetEditingParam(ParameterID());
    LeaveEditing();
}

void TextField::LostFocus() { LeaveEditing(); }

bool TextField::HasFocus() const { return m_manager->GetKeyboardFocusElement() == this; }

void TextField::Render() const {
    const Font* font = m_manager->GetTextFieldFont();
    if (!font) return;
    const int cursor = m_cursor;
    if (cursor < 0) {
        const float value = m_param.GetValue();
        if (value != m_shownValue) {
            m_shownValue = value;
            char display[Manager::kParamTextBytes] = {};
            m_manager->FormatParamValue(m_param, display, sizeof display);
            char text[kTextBytes] = {};
            if (std::isalpha(static_cast<unsigned char>(display[0])) || !m_format.Print(value, text, sizeof text))
                std::snprintf(text, sizeof text, "%s", display);
            SetText(text);
            m_textWidth = font->GetStringWidth(GetText().c_str());
        }
    } else if (cursor != m_measuredCursor) {
        m_measuredCursor = cursor;
        m_textWidth = font->GetStringWidth(GetText().c_str());
    }
    DoRender();
}

void TextField::DrawText() const {
    const Font* font = m_manager->GetTextFieldFont();
    font->Draw(GetText().c_str(), m_bounds.m_max.x - m_textWidth - 1, m_bounds.m_min.y + 2);
}

void TextField::DoRender() const {
    if (HasFocus())
        glColor3f(1, 1, 0);
    else
        glColor3f(0, 1, 0);
    DrawOutline(m_bounds);
    DrawText();
}

}  // namespace Wz
