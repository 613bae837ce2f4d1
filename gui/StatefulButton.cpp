/*
 * Both handlers replace Button's without calling them. The state is set before Fire, so the
 * callback already reads the new one, and a release leaves a toggle as it is.
 */
#include "gui/StatefulButton.h"

namespace Wz {

StatefulButton::StatefulButton(Manager* manager, const char* name, Callback callback, void* userData,
                               float x, float y, float width, float height, int helpId, Type type)
    : Button(manager, name, callback, userData, x, y, width, height, helpId),
      m_state(type == Momentary),
      m_type(type) {}

void StatefulButton::MouseDown(const Point&, uint32_t) {
    m_state = m_type == Toggle ? !m_state : false;
    Fire();
}

void StatefulButton::MouseUp(const Point&, uint32_t) {
    if (m_type == Momentary) m_state = true;
}

}  // namespace Wz
