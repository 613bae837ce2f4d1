/*
 * Opens a connection for the editor, subscribes to structure events of the host's parent and
 * top-level windows, and drains the queue on request. DispatchEvents routes by window ID: a
 * control's events go to that control, while those of the two watched windows become showing or
 * hiding events for the window's target. Controls are held as plain pointers and are not owned, so
 * each has to be removed from the list before it goes away.
 */
#include "platform/x11/HostWindow.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>

#include "platform/x11/CustomControl.h"
#include "platform/x11/X11Connection.h"

namespace Wz {

namespace {

// The ancestor of window whose parent is the root (window itself when it is top-level).
Window TopLevelOf(Display* display, Window window) {
    // For window C inside B inside A inside the root, current goes C, B, A and A is returned. If a
    // query fails on the way, the last window reached is the answer.
    Window current = window;
    for (;;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &count)) return current;
        // Xlib allocates the child list even though only the parent is wanted here.
        if (children) XFree(children);
        if (parent == 0 || parent == root) return current;
        current = parent;
    }
}

}  // namespace

std::unique_ptr<HostWindow> HostWindow::Open(WindowId parent) {
    auto connection = std::make_unique<X11Connection>();
    Display* display = connection->Get();
    if (!display) return nullptr;
    XWindowAttributes attributes;
    // The connection's error handler is already in place, so a bad window ID makes this call
    // return zero instead of ending the process through Xlib's default handler. The attributes
    // also supply the screen used below.
    if (!XGetWindowAttributes(display, parent, &attributes)) {
        std::fprintf(stderr, "Soravel: the host's window 0x%lx is not a window of display \"%s\"; "
                     "the editor does not open\n", parent, DisplayString(display));
        return nullptr;
    }
    const Window topLevel = TopLevelOf(display, parent);
    // Event masks are kept per client, so this leaves the host's own selection on the same window
    // as it was.
    XSelectInput(display, parent, StructureNotifyMask);
    if (topLevel != parent) XSelectInput(display, topLevel, StructureNotifyMask);
    return std::unique_ptr<HostWindow>(new HostWindow(std::move(connection), parent, topLevel,
                                                      XScreenNumberOfScreen(attributes.screen)));
}

HostWindow::HostWindow(std::unique_ptr<X11Connection> connection, WindowId parent,
                       WindowId topLevel, int screen)
    : m_connection(std::move(connection)), m_parent(parent), m_topLevel(topLevel), m_screen(screen) {}

// Defined here because X11Connection is an incomplete type in the header, and unique_ptr needs the
// full type to delete it.
HostWindow::~HostWindow() = default;

Display* HostWindow::GetDisplay() const { return m_connection->Get(); }

bool HostWindow::ConnectionLost() const { return m_connection->Lost(); }

void HostWindow::AddControl(CustomControl* control) { m_controls.push_back(control); }

void HostWindow::RemoveControl(CustomControl* control) { std::erase(m_controls, control); }

void HostWindow::DispatchEvents() {
    Display* display = GetDisplay();
    // After an I/O error XPending answers 0, and XNextEvent on the empty queue would crash.
    while (!ConnectionLost() && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        auto control = std::find_if(m_controls.begin(), m_controls.end(), [&](CustomControl* c) {
            return c->Window() == event.xany.window;
        });
        if (control != m_controls.end())
            (*control)->HandleXEvent(event);
        else if (event.xany.window == m_parent || event.xany.window == m_topLevel)
            HandleWatchEvent(event);
    }
}

// The structure mask also brings moves, resizes and reparenting, which are dropped here. The
// parent and the top-level are not told apart: if both are unmapped, the target gets two hiding
// events.
void HostWindow::HandleWatchEvent(const XEvent& event) {
    PlatformEvent e;
    e.eventClass = kEventClassWindow;
    if (event.type == MapNotify)
        e.eventKind = kEventWindowShowing;
    else if (event.type == UnmapNotify)
        e.eventKind = kEventWindowHiding;
    else
        return;
    m_target.Send(e);
}

}  // namespace Wz
