// A knob drawn by a textured knob renderer: the element keeps the knob's feel and tells its
// record in the renderer where it is and how far it is turned, and draws its label (if any)
// into the label layer, in the opening of the 270-degree sweep below the image.
#pragma once

#include <string>

#include "gui/Knob.h"

namespace Wz {

class TexturedKnobRenderer;

class PlimKnob : public Knob {
public:
    /// Interface thread, during layout: a visible, unturned record of the renderer's. With a
    /// label the image sits 5 pixels above the centre of the box. A parameter in relative
    /// semitones takes whole values.
    PlimKnob(Manager* manager, TexturedKnobRenderer* renderer, int parameterIndex, const char* label,
             float x, float y, float size);

    /// The renderer draws it.
    void Render() const override {}
    /// The box, 5 pixels higher with a label.
    void ExtendBounds(Bounds& box) const override;
    /// Interface thread: as a control, then the image turns through 270 degrees over the range.
    void ParameterChange(const AudioUnitParameter& parameter, float value) override;
    /// Render task, after layout: the record's centre and size.
    void FinalPosition() override;
    void DrawLabel(const Font* font) const override;
    void SetVisible(bool visible) override;

private:
    TexturedKnobRenderer* m_renderer;
    int m_index;
    std::string m_label;
};

}  // namespace Wz
