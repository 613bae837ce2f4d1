// Installs one platform event handler per event target and routes the events asked for to
// the virtual HandleEvent.
#pragma once

#include <map>

#include "platform/x11/EventTarget.h"

namespace Wz {

class CarbonEventHandler {
public:
    CarbonEventHandler() = default;
    /// Removes every handler it installed; the targets must still exist.
    virtual ~CarbonEventHandler();
    CarbonEventHandler(const CarbonEventHandler&) = delete;
    CarbonEventHandler& operator=(const CarbonEventHandler&) = delete;

    /// Interface thread: events of these types on the target reach HandleEvent from now on.
    virtual void WantEventTypes(EventTarget* target, int count, const EventTypeSpec* types);
    /// Interface thread. True when the event was handled: the target's other handlers (and so
    /// the host) then see nothing of it.
    virtual bool HandleEvent(const PlatformEvent& event) = 0;

protected:
    /// Removes every handler installed so far; the targets must still exist.
    void RemoveAllHandlers();

private:
    static int32_t Dispatch(const PlatformEvent& event, void* self);

    std::map<EventTarget*, EventTarget::HandlerRef> m_handlers;
};

}  // namespace Wz
