/*
 * Keeps one installed handler per target and passes its events to HandleEvent through a static
 * callback that gets the object back from its user pointer.
 */
#include "gui/CarbonEventHandler.h"

namespace Wz {

CarbonEventHandler::~CarbonEventHandler() { RemoveAllHandlers(); }

void CarbonEventHandler::RemoveAllHandlers() {
    for (auto& [target, handler] : m_handlers) target->RemoveHandler(handler);
    // Forgets the removed handlers, so that the destructor's own call does not remove them twice.
    m_handlers.clear();
}

void CarbonEventHandler::WantEventTypes(EventTarget* target, int count, const EventTypeSpec* types) {
    auto it = m_handlers.find(target);
    if (it != m_handlers.end())
        target->AddEventTypes(it->second, types, count);
    else
        m_handlers[target] = target->InstallHandler(Dispatch, types, count, this);
}

int32_t CarbonEventHandler::Dispatch(const PlatformEvent& event, void* self) {
    return static_cast<CarbonEventHandler*>(self)->HandleEvent(event) ? kEventHandled : kEventNotHandled;
}

}  // namespace Wz
