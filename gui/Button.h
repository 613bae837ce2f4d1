// A push button without a parameter: it fires its callback when a press that began on it
// ends, wherever the pointer is then, and shows its help id (a parameter index, or a help
// text's id of -2 and below) in the status line while the pointer is over it. Drawn here as
// an outline.
#pragma once

#include <string>

#include "gui/ControlBase.h"

namespace Wz {

class Button : public ControlBase {
public:
    /// Interface thread, with the button and the user data it was made with.
    using Callback = void (*)(Button* button, void* userData);

    /// Interface thread: a box of width × height at (x, y) of the parent. A null callback
    /// fires nothing.
    Button(Manager* manager, const char* name, Callback callback, void* userData, float x, float y,
           float width, float height, int helpId);

    /// Render task, in the parent's coordinates.
    void Render() const override;
    /// Interface thread.
    void MouseUp(const Point& p, uint32_t modifiers) override;
    void MouseEntered() override;
    void MouseExited() override;
    void CreateTrackingRegions() override;

    const std::string& GetName() const { return m_name; }
    int GetHelpId() const { return m_helpId; }

protected:
    void Fire();

    std::string m_name;
    Callback m_callback;
    void* m_userData;
    int m_helpId;
};

}  // namespace Wz
