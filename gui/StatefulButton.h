// The script's button: it fires on the press and carries a state the callback reads. A
// toggle flips its state with every press; a momentary one reads false while held and true
// otherwise. Drawn as the plain button.
#pragma once

#include "gui/Button.h"

namespace Wz {

class StatefulButton : public Button {
public:
    enum Type { Momentary = 0, Toggle = 1 };

    /// Interface thread. The state starts true for Momentary, false for Toggle.
    StatefulButton(Manager* manager, const char* name, Callback callback, void* userData, float x,
                   float y, float width, float height, int helpId, Type type);

    /// Interface thread: the new state, then the callback.
    void MouseDown(const Point& p, uint32_t modifiers) override;
    /// Interface thread: a momentary button's state comes back; no callback.
    void MouseUp(const Point& p, uint32_t modifiers) override;

    /// Interface thread (the script's callbacks and accessors).
    bool GetState() const { return m_state; }
    void SetState(bool state) { m_state = state; }
    Type GetType() const { return m_type; }

protected:
    bool m_state;
    Type m_type;
};

}  // namespace Wz
