// The host's window that an editor opens in, seen through a connection of the editor's own:
// the parent window effEditOpen names, its top-level ancestor, and the event target that
// window events and raw keys go to. Hosts hide an editor by unmapping their own windows,
// which the editor's child window hears nothing of, so the parent and the top-level are
// watched: an unmap is the window hiding, a map the window showing.
#pragma once

#include <memory>
#include <vector>

#include "platform/x11/EventTarget.h"

struct _XDisplay;
union _XEvent;

namespace Wz {

class CustomControl;
class X11Connection;

class HostWindow {
public:
    using WindowId = unsigned long;

    /// Interface thread. None when no display can be opened or the parent is not a window on
    /// it; the reason has then been written to stderr.
    static std::unique_ptr<HostWindow> Open(WindowId parent);
    /// Closes the connection; every control in the window must be gone first.
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    _XDisplay* GetDisplay() const;
    int Screen() const { return m_screen; }
    WindowId Parent() const { return m_parent; }
    WindowId TopLevel() const { return m_topLevel; }
    EventTarget& Target() { return m_target; }
    /// Interface thread: the connection has been killed from outside or the server has gone.
    /// Nothing in this window may talk to the server any more.
    bool ConnectionLost() const;

    /// Interface thread: delivers every event that has arrived on the connection, in order.
    /// No handler may destroy this window or its controls while it runs.
    void DispatchEvents();

    /// For CustomControl: the events of its child window reach it from now on / no longer.
    void AddControl(CustomControl* control);
    void RemoveControl(CustomControl* control);

private:
    HostWindow(std::unique_ptr<X11Connection> connection, WindowId parent, WindowId topLevel,
               int screen);
    void HandleWatchEvent(const _XEvent& event);

    std::unique_ptr<X11Connection> m_connection;
    WindowId m_parent;
    WindowId m_topLevel;
    int m_screen;
    EventTarget m_target;
    std::vector<CustomControl*> m_controls;
};

}  // namespace Wz
