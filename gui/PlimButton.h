// The editor's plate button: a translucent plate whose colour eases towards orange while the
// pointer is over it and back to grey when it leaves, with its caption in the main font
// centred on it (in the manager's static text). It fires when the press ends.
#pragma once

#include "gui/AtomicVec4.h"
#include "gui/Button.h"

namespace Wz {

class PlimButton : public Button {
public:
    /// Interface thread; as Button.
    PlimButton(Manager* manager, const char* name, Callback callback, void* userData, float x,
               float y, float width, float height, int helpId);

    /// Render task, each frame: one easing step, then the plate.
    void Render() const override;
    /// Interface thread: the plate's new target, then the status line.
    void MouseEntered() override;
    void MouseExited() override;
    /// Render task, once after layout: the caption, with a main font. Its visibility is not
    /// the button's.
    void FinalPosition() override;

    /// The colour of every plate's caption.
    static const Vec4 buttonColour;

protected:
    mutable Vec4 m_colour{0.3f, 0.3f, 0.3f, 0.2f};  // render task only
    AtomicVec4 m_targetColour{{0.3f, 0.3f, 0.3f, 0.2f}};
};

}  // namespace Wz
