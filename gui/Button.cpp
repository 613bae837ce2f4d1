/*
 * A push button: releasing the mouse runs the caller's callback through Fire, whatever the release
 * point, and hovering publishes the button's help id as the manager's mouse-over parameter.
 */
#include "gui/Button.h"

#include <GL/glew.h>

#include "gui/Manager.h"
#include "gui/Shapes.h"

namespace Wz {

Button::Button(Manager* manager, const char* name, Callback callback, void* userData, float x,
               float y, float width, float height, int helpId)
    : ControlBase(manager),
      m_name(name ? name : ""),
      m_callback(callback),
      m_userData(userData),
      m_helpId(helpId) {
    m_bounds = Bounds(x, y, x + width, y + height);
}

void Button::Render() const {
    glColor3f(0, 1, 0);
    DrawOutline(m_bounds);
}

void Button::MouseUp(const Point&, uint32_t) { Fire(); }

void Button::Fire() {
    // A button built with a null callback ignores clicks.
    if (m_callback) m_callback(this, m_userData);
}

void Button::MouseEntered() { m_manager->SetMouseOverParam(m_helpId, this); }

void Button::MouseExited() {
    // Clears only its own id: if another control has already set a different one, that stays.
    if (m_manager->GetMouseOverParam() == m_helpId) m_manager->SetMouseOverParam(-1, this);
}

void Button::CreateTrackingRegions() { m_manager->CreateTrackingRegion(this, nullptr); }

}  // namespace Wz
