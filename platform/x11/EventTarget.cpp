/*
 * Offers an event to the installed handlers from the last to the first until one answers something
 * other than kEventNotHandled. A handler may itself install, remove or send, so Send counts its
 * nesting depth and RemoveHandler only marks entries while that count is above zero, which keeps
 * the indexes of the running dispatches valid.
 */
#include "platform/x11/EventTarget.h"

#include <algorithm>

namespace Wz {

bool EventTarget::Installed::Wants(const PlatformEvent& e) const {
    return std::any_of(types.begin(), types.end(), [&](const EventTypeSpec& t) {
        return t.eventClass == e.eventClass && t.eventKind == e.eventKind;
    });
}

EventTarget::HandlerRef EventTarget::InstallHandler(Handler handler, const EventTypeSpec* types,
                                                    int count, void* userData) {
    auto installed = std::make_unique<Installed>();
    installed->handler = handler;
    installed->userData = userData;
    // A negative count is taken as zero: the handler then matches nothing until AddEventTypes
    // gives it types.
    installed->types.assign(types, types + std::max(count, 0));
    m_handlers.push_back(std::move(installed));
    return m_handlers.back().get();
}

void EventTarget::AddEventTypes(HandlerRef ref, const EventTypeSpec* types, int count) {
    ref->types.insert(ref->types.end(), types, types + std::max(count, 0));
}

void EventTarget::RemoveHandler(HandlerRef ref) {
    auto it = std::find_if(m_handlers.begin(), m_handlers.end(),
                           [&](const auto& h) { return h.get() == ref; });
    if (it == m_handlers.end()) return;
    if (m_dispatchDepth > 0)
        (*it)->removed = true;  // erased once the dispatch that may be using it is over
    else
        m_handlers.erase(it);
}

int32_t EventTarget::Send(const PlatformEvent& event) {
    ++m_dispatchDepth;
    int32_t result = kEventNotHandled;
    // By index: a handler installed during the dispatch is appended and not asked this time.
    for (size_t i = m_handlers.size(); i-- > 0 && result == kEventNotHandled;) {
        // The reference is to the heap object, so it stays valid when the handler installs another
        // and the vector reallocates.
        Installed& h = *m_handlers[i];
        if (!h.removed && h.Wants(event)) result = h.handler(event, h.userData);
    }
    // A nested Send that brings the depth from 2 to 1 erases nothing, because the outer loop is
    // still indexing the list.
    if (--m_dispatchDepth == 0)
        std::erase_if(m_handlers, [](const auto& h) { return h->removed; });
    return result;
}

}  // namespace Wz
