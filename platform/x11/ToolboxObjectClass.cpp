/*
 * Reserves class names in a process-wide set guarded by a mutex and ties each reservation to the
 * life of the object Register returns. That object keeps its own copy of the event types and hands
 * them, with the handler and user data, to every target passed to InstallOn.
 */
#include "platform/x11/ToolboxObjectClass.h"

#include <mutex>
#include <set>

namespace Wz {

namespace {
// Editors of several hosts' windows may register from different threads.
std::mutex g_namesMutex;
// Callers hold g_namesMutex for as long as they use the returned reference.
std::set<std::string>& Names() {
    static std::set<std::string> names;
    return names;
}
}  // namespace

std::unique_ptr<ToolboxObjectClass> ToolboxObjectClass::Register(const std::string& name,
                                                                 EventTarget::Handler handler,
                                                                 void* userData,
                                                                 const EventTypeSpec* types,
                                                                 int count) {
    {
        std::lock_guard<std::mutex> lock(g_namesMutex);
        // Insertion is test and reservation in one step under the lock, so of two threads
        // registering the same name exactly one succeeds.
        if (!Names().insert(name).second) return nullptr;
    }
    return std::unique_ptr<ToolboxObjectClass>(new ToolboxObjectClass(
        name, handler, userData, std::vector<EventTypeSpec>(types, types + (count > 0 ? count : 0))));
}

ToolboxObjectClass::ToolboxObjectClass(std::string name, EventTarget::Handler handler,
                                       void* userData, std::vector<EventTypeSpec> types)
    : m_name(std::move(name)), m_handler(handler), m_userData(userData), m_types(std::move(types)) {}

ToolboxObjectClass::~ToolboxObjectClass() {
    std::lock_guard<std::mutex> lock(g_namesMutex);
    Names().erase(m_name);
}

// InstallHandler copies the types, handler and pointer, so the target does not refer back to this
// object.
EventTarget::HandlerRef ToolboxObjectClass::InstallOn(EventTarget& target) const {
    return target.InstallHandler(m_handler, m_types.data(), int(m_types.size()), m_userData);
}

}  // namespace Wz
