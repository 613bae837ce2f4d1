// Something events are sent to (a window, a control): handlers installed for lists of event
// types, the newest asked first, until one handles the event.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/x11/PlatformEvent.h"

namespace Wz {

class EventTarget {
public:
    /// Answers kEventHandled or kEventNotHandled.
    using Handler = int32_t (*)(const PlatformEvent& event, void* userData);
    struct Installed {
        Handler handler;
        void* userData;
        std::vector<EventTypeSpec> types;
        bool removed = false;
        bool Wants(const PlatformEvent& event) const;
    };
    using HandlerRef = Installed*;

    EventTarget() = default;
    EventTarget(const EventTarget&) = delete;
    EventTarget& operator=(const EventTarget&) = delete;

    /// Interface thread, like every operation here.
    HandlerRef InstallHandler(Handler handler, const EventTypeSpec* types, int count,
                              void* userData);
    void AddEventTypes(HandlerRef ref, const EventTypeSpec* types, int count);
    /// Safe from inside a handler: a handler removed during a dispatch is not called again.
    void RemoveHandler(HandlerRef ref);
    /// kEventNotHandled when no handler for the event's type handled it.
    int32_t Send(const PlatformEvent& event);

private:
    std::vector<std::unique_ptr<Installed>> m_handlers;  // oldest first
    int m_dispatchDepth = 0;
};

}  // namespace Wz
