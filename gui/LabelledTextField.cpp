/*
 * Draws the field in two places with two coordinate systems. DoRender paints the plate and text
 * from m_bounds, in the parent's coordinates; DrawLabel paints the label into the label layer from
 * the world box. That box comes with the extra depth ExtendBounds adds for a label below, and the
 * label's position allows for it.
 */
#include "gui/LabelledTextField.h"

#include <GL/glew.h>

#include "gui/Font.h"
#include "gui/Shapes.h"

namespace Wz {

namespace {
// How far a label below the field reaches under it.
constexpr float kLabelDepth = 10;
}  // namespace

LabelledTextField::LabelledTextField(Manager* manager, const char* label, int parameterIndex,
                                     float x, float y, float width, float height,
                                     LabelLocation location, const std::string& format)
    : TextField(manager, parameterIndex, x, y, width, height, format),
      m_label(label ? label : ""),
      m_labelLocation(location) {}

void LabelledTextField::ExtendBounds(Bounds& box) const {
    Bounds own = m_bounds;
    if (m_labelLocation == Below && !m_label.empty()) own.m_min.y -= kLabelDepth;
    box.Expand(own);
}

void LabelledTextField::DoRender() const {
    const Bounds& b = m_bounds;
    // A label on the left takes the left half, so the plate starts at the middle.
    const float x0 = m_labelLocation == Below ? b.m_min.x : 0.5f * (b.m_min.x + b.m_max.x);
    glColor3f(0.8f, 0.8f, 0.85f);
    DrawQuad(x0, b.m_min.y, b.m_max.x, b.m_max.y);
    if (HasFocus()) {
        if (IsEditing())
            glColor3f(1.0f, 0.8f, 0.8f);
        else
            glColor3f(0.8f, 1.0f, 0.8f);
        // Inset by one pixel, which leaves the pale plate showing as a border around the tint.
        DrawQuad(x0 + 1, b.m_min.y + 1, b.m_max.x - 1, b.m_max.y - 1);
    }
    glColor3f(0.1f, 0.1f, 0.1f);
    DrawText();
}

void LabelledTextField::DrawLabel(const Font* font) const {
    if (m_label.empty()) return;
    Bounds world;
    GetWorldBounds(world);
    const float cx = 0.5f * (world.m_min.x + world.m_max.x);
    const float cy = 0.5f * (world.m_min.y + world.m_max.y);
    const float hw = 0.5f * (world.m_max.x - world.m_min.x);
    const float hh = 0.5f * (world.m_max.y - world.m_min.y);
    float box[4], textX, textY;
    if (m_labelLocation == Below) {
        const float w = font ? font->GetStringWidth(m_label.c_str()) : 0;
        // The box reaches 2 pixels past the text on either side.
        const float b = 0.5f * (w + 4);
        const float L = font ? 0.5f * font->LineHeight() : 0;
        // For a field from y 100 to 120 the world box is 90 to 120, so cy is 105 and hh 15. A line
        // height of 12 makes L 6 and textY 96.5; the box then spans 93.5 to 99.5, just under the
        // field.
        textY = cy - 0.5f * hh + 5 - L;
        textX = cx - 0.5f * w;
        const float bottom = textY - 3;
        box[0] = cx - b, box[1] = bottom, box[2] = cx + b, box[3] = bottom + L;
    } else {
        // The box covers the left half: for a field from x 100 to 200, c is 125 and b is 25,
        // giving 100 to 150, where DoRender's plate begins.
        const float c = cx - 0.5f * hw;
        const float b = 0.5f * hw;
        box[0] = c - b, box[1] = cy - hh, box[2] = c + b, box[3] = cy + hh;
        textX = c - b + 1;
        textY = cy - hh + 2;
    }
    glColor4f(0.1f, 0.1f, 0.15f, 0.7f);
    DrawBlendedQuad(box[0], box[1], box[2], box[3]);
    // A left label keeps its dark box without a font; only the text is left out.
    if (!font) return;
    glColor4f(0.9f, 0.9f, 0.9f, 0.6f);
    font->Draw(m_label.c_str(), textX, textY);
}

}  // namespace Wz
