// A connection of the plug-in's own to the X server in $DISPLAY (one per open editor window;
// every thread that talks to X has its own), watched by the process-wide error handlers so
// that neither a server error nor a connection killed from outside ends the host.
#pragma once

#include <cstdint>

struct _XDisplay;

namespace Wz {

class X11Connection {
public:
    /// Interface threads and render tasks, no lock held: the calling thread's own connection,
    /// used by that thread only. When no display can be opened, Get() is null and the
    /// reason has been written to stderr, saying that `user` (what needs the connection)
    /// does not open.
    explicit X11Connection(const char* user = "the editor");
    /// Closes the connection and its descriptor, also after it has been lost.
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    _XDisplay* Get() const { return m_display; }
    /// True once the connection has had an I/O error; from then on nothing but XPending (which
    /// answers 0) may be called on it before it is closed.
    bool Lost() const;
    /// The owning thread: errors of that code on that request are expected here (a driver's
    /// known quirk) and swallowed without the report the first error gets.
    void ExpectErrors(int errorCode, int majorOpcode, int minorOpcode);

private:
    _XDisplay* m_display = nullptr;
    uint64_t m_watch = 0;
};

}  // namespace Wz
