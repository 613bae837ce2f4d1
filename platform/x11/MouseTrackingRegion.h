// A rectangle of a control that reports the pointer entering and leaving it (mouse entered
// and exited events, with the region, to its target). Regions may overlap; each reports on
// its own. Created and released by the control that holds it.
#pragma once

#include <cstdint>

#include "platform/Rect.h"

namespace Wz {

class EventTarget;

struct MouseTrackingRegionID {
    uint32_t signature;
    int32_t id;
};

class MouseTrackingRegion {
public:
    MouseTrackingRegion(const Rect& rect, MouseTrackingRegionID id, void* refCon,
                        EventTarget* target)
        : m_rect(rect), m_id(id), m_refCon(refCon), m_target(target) {}

    const Rect& GetRect() const { return m_rect; }
    MouseTrackingRegionID GetID() const { return m_id; }
    void* GetRefCon() const { return m_refCon; }
    EventTarget* GetTarget() const { return m_target; }

    bool IsEnabled() const { return m_enabled; }
    /// Interface thread. A disabled region reports nothing, and the pointer counts as outside
    /// it: enabling it again under the pointer reports an entry at the next pointer movement.
    void SetEnabled(bool enabled) {
        m_enabled = enabled;
        if (!enabled) m_pointerInside = false;
    }

    /// The control's bookkeeping: whether an entry has been reported without its exit.
    bool PointerInside() const { return m_pointerInside; }
    void SetPointerInside(bool inside) { m_pointerInside = inside; }

private:
    Rect m_rect;
    MouseTrackingRegionID m_id;
    void* m_refCon;
    EventTarget* m_target;
    bool m_enabled = true;
    bool m_pointerInside = false;
};

}  // namespace Wz
