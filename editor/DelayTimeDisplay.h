// The readout of the current delay time: "%4.0fms" of the effect's published delay time,
// on a faint box, centred as the widest text ("0000ms") would be, so that it does not move
// as the digits change.
#pragma once

#include "gui/Bounds.h"
#include "gui/UIElement.h"

struct DataToGui;

namespace Wz {

class DelayTimeDisplay : public UIElement {
public:
    /// Interface thread, during layout. Without a font nothing is drawn; the record must
    /// outlive the manager.
    DelayTimeDisplay(Manager* manager, const Font* font, float x, float y, float width,
                     float height, const DataToGui* data);

    void ExtendBounds(Bounds& box) const override;
    /// Render task, once: measures the widest text.
    void InitialiseRendering() override;
    /// Render task, every frame.
    void Render() const override;

    /// "%4.0fms" of the time in milliseconds: 0.25 s is " 250ms".
    static void Format(float seconds, char (&text)[16]);

private:
    Bounds m_box;
    const DataToGui* m_data;
    const Font* m_font;
    float m_textWidth = 0;
    float m_textHeight = 0;
    // What Render last showed; only the render task touches them.
    mutable float m_shownValue = 0;
    mutable char m_text[16] = {};
};

}  // namespace Wz
