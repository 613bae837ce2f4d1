#include "platform/x11/X11Connection.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/x11/X11ErrorHandlers.h"

namespace Wz {

X11Connection::X11Connection(const char* user) {
    // libX11 1.8 initialises its thread support by itself; a host built against an older one
    // may not have, and the call must come before the process's first connection of ours.
    static std::once_flag threadsInitialised;
    std::call_once(threadsInitialised, [] { XInitThreads(); });
    m_display = XOpenDisplay(nullptr);
    if (!m_display) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "Soravel: cannot open the X display \"%s\"; %s does not open\n",
                     name ? name : "", user);
        return;
    }
    m_watch = X11ErrorHandlers::Watch(m_display);
}

X11Connection::~X11Connection() {
    if (!m_display) return;
    // Measured with libX11 1.8.4: after an I/O error XCloseDisplay only frees the structure
    // and closes the descriptor, without calling the handlers again.
    XCloseDisplay(m_display);
    X11ErrorHandlers::Unwatch(m_watch);
}

void X11Connection::ExpectErrors(int errorCode, int majorOpcode, int minorOpcode) {
    if (m_display) X11ErrorHandlers::Expect(m_watch, errorCode, majorOpcode, minorOpcode);
}

bool X11Connection::Lost() const { return m_display && X11ErrorHandlers::Lost(m_watch); }

}  // namespace Wz
