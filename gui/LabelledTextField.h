// The text field as the effect's editor draws it: a pale plate, tinted while focused (red
// while editing, green otherwise), dark text, and a label in the label layer below the field
// or in its left half.
#pragma once

#include "gui/TextField.h"

namespace Wz {

class LabelledTextField : public TextField {
public:
    enum LabelLocation { Below = 0, Left = 1 };

    /// Interface thread: as TextField, with the label (may be empty) and where it goes.
    LabelledTextField(Manager* manager, const char* label, int parameterIndex, float x, float y,
                      float width, float height, LabelLocation location, const std::string& format);

    /// A label below the field adds 10 pixels downwards: it is inside the element's world
    /// box, its tracking region and its group's frame.
    void ExtendBounds(Bounds& box) const override;
    /// Render task: the label on its dark box, into the label layer.
    void DrawLabel(const Font* font) const override;

protected:
    void DoRender() const override;

    std::string m_label;
    LabelLocation m_labelLocation;
};

}  // namespace Wz
