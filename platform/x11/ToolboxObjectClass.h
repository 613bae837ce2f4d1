// A custom control class registered under a name of its own: the handler and the event types
// that every control of the class sends its events to. The names form one process-wide
// registry (on X11 they become the controls' WM_CLASS), so two classes never share a name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/x11/EventTarget.h"

namespace Wz {

class ToolboxObjectClass {
public:
    /// Interface threads (one per host window), no lock held. None when the name is taken.
    static std::unique_ptr<ToolboxObjectClass> Register(const std::string& name,
                                                        EventTarget::Handler handler,
                                                        void* userData,
                                                        const EventTypeSpec* types, int count);
    /// Frees the name.
    ~ToolboxObjectClass();
    ToolboxObjectClass(const ToolboxObjectClass&) = delete;
    ToolboxObjectClass& operator=(const ToolboxObjectClass&) = delete;

    const std::string& Name() const { return m_name; }
    /// Installs the class's handler on a control of the class.
    EventTarget::HandlerRef InstallOn(EventTarget& target) const;

private:
    ToolboxObjectClass(std::string name, EventTarget::Handler handler, void* userData,
                       std::vector<EventTypeSpec> types);

    std::string m_name;
    EventTarget::Handler m_handler;
    void* m_userData;
    std::vector<EventTypeSpec> m_types;
};

}  // namespace Wz
