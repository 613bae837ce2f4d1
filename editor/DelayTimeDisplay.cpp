/*
 * Draws the effect's current delay time as text on a translucent box, loading the shared value on
 * each frame and formatting it again only when it has changed.
 */
#include "editor/DelayTimeDisplay.h"

#include <GL/gl.h>

#include <cstdio>

#include "adaptor/DataToGui.h"
#include "gui/Font.h"
#include "gui/Shapes.h"

namespace Wz {

DelayTimeDisplay::DelayTimeDisplay(Manager* manager, const Font* font, float x, float y,
                                   float width, float height, const DataToGui* data)
    : UIElement(manager), m_box(x, y, x + width, y + height), m_data(data), m_font(font) {}

void DelayTimeDisplay::ExtendBounds(Bounds& box) const { box.Expand(m_box); }

void DelayTimeDisplay::InitialiseRendering() {
    if (!m_font) return;
    float x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    m_font->BBox("0000ms", x0, y0, z0, x1, y1, z1);
    m_textWidth = x1 - x0;
    m_textHeight = y1 - y0;
}

void DelayTimeDisplay::Format(float seconds, char (&text)[16]) {
    // The width of 4 is a minimum: 12.5 s gives "12500ms", and longer text is cut to the 15
    // characters that fit before the terminator.
    std::snprintf(text, sizeof text, "%4.0fms", double(seconds) * 1000.0);
}

void DelayTimeDisplay::Render() const {
    if (!m_font) return;
    const float seconds = m_data->delayTime.load(std::memory_order_relaxed);
    // An empty m_text marks the first frame; without that test a delay of 0 would equal the
    // initial m_shownValue and never be formatted.
    if (seconds != m_shownValue || !m_text[0]) {
        m_shownValue = seconds;
        Format(seconds, m_text);
    }
    glColor4f(0.3f, 0.3f, 0.3f, 0.2f);
    DrawBlendedQuad(m_box.m_min.x, m_box.m_min.y, m_box.m_max.x, m_box.m_max.y);
    glColor3f(0.7f, 0.75f, 0.8f);
    m_font->Draw(m_text, (m_box.m_min.x + m_box.m_max.x - m_textWidth) * 0.5f,
                 (m_box.m_min.y + m_box.m_max.y - m_textHeight) * 0.5f);
}

}  // namespace Wz
