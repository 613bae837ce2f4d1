/*
 * Xlib has one error handler and one I/O error handler per process, so a single pair is installed
 * here for all watched connections and sorts the calls by Display. Errors on a watched connection
 * stop here, and those on other connections go to the handlers found at installation. Watch
 * returns a token by which Expect, Lost and Unwatch find the entry again. When the last entry
 * goes, the earlier handlers are put back, or the module is pinned in memory if a handler
 * installed over ours may still call it.
 */
#include "platform/x11/X11ErrorHandlers.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <vector>

namespace Wz::X11ErrorHandlers {

namespace {

// All three numbers must match: the same error code on a different request still counts as
// unexpected.
struct ExpectedError {
    int code, major, minor;
};

// Callers find an entry by token, Xlib's callbacks by display. Once set, lost and errorReported
// stay set for the life of the entry.
struct Watched {
    uint64_t token;
    Display* display;
    bool lost = false;
    bool errorReported = false;
    std::vector<ExpectedError> expected;

    bool Expects(const XErrorEvent& error) const {
        for (const ExpectedError& e : expected)
            if (e.code == error.error_code && e.major == error.request_code && e.minor == error.minor_code)
                return true;
        return false;
    }
};

// Guards everything below. Held across XSetErrorHandler and XSetIOErrorHandler (which take
// only Xlib's global lock; libX11 1.8 calls the handlers without it).
std::mutex g_mutex;
std::vector<Watched> g_watched;
// Starting at 1 keeps 0, the value X11Connection holds before it watches anything, from matching
// an entry.
uint64_t g_nextToken = 1;
XErrorHandler g_previousError = nullptr;
XIOErrorHandler g_previousIOError = nullptr;
bool g_errorInstalled = false;
bool g_ioErrorInstalled = false;
bool g_keptLoaded = false;

// The newest entry: a Display address may come back for a new connection.
Watched* Find(Display* display) {
    // The caller holds g_mutex. X11Connection closes its display before it calls Unwatch, so
    // another thread can be given the same address while the old entry still stands; searching
    // backwards finds the new one.
    for (auto it = g_watched.rbegin(); it != g_watched.rend(); ++it)
        if (it->display == display) return &*it;
    return nullptr;
}

const char* CoreErrorName(int code) {
    static const char* const kNames[] = {
        "Success",  "BadRequest", "BadValue", "BadWindow",   "BadPixmap",   "BadAtom",
        "BadCursor", "BadFont",   "BadMatch", "BadDrawable", "BadAccess",   "BadAlloc",
        "BadColor", "BadGC",      "BadIDChoice", "BadName",  "BadLength",   "BadImplementation"};
    // The table is indexed by the core protocol's error codes, for example 3 for BadWindow and 9
    // for BadDrawable. Codes beyond it, such as those extensions are assigned, get the general
    // name.
    return code >= 0 && code < int(sizeof kNames / sizeof kNames[0]) ? kNames[code] : "extension error";
}

int OnError(Display* display, XErrorEvent* error) {
    XErrorHandler previous;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (Watched* w = Find(display)) {
            // An expected error leaves errorReported alone, so it does not use up the connection's
            // one report.
            if (!w->errorReported && !w->Expects(*error)) {
                w->errorReported = true;
                std::fprintf(stderr,
                             "Soravel: X error %d (%s) on request %d.%d of the editor's "
                             "connection; later errors on it are not shown\n",
                             int(error->error_code), CoreErrorName(error->error_code),
                             int(error->request_code), int(error->minor_code));
            }
            return 0;
        }
        previous = g_previousError;
    }
    // Called after the lock is released: g_mutex is not recursive, and a foreign handler that led
    // back into this module would deadlock.
    return previous ? previous(display, error) : 0;
}

void MarkLost(Display* display) {
    if (Watched* w = Find(display)) w->lost = true;
}

int OnIOError(Display* display) {
    XIOErrorHandler previous;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (Find(display)) {
            MarkLost(display);
            return 0;  // Xlib goes on to the connection's exit handler, which returns
        }
        previous = g_previousIOError;
    }
    return previous ? previous(display) : 0;
}

// Called after the I/O error handler, whichever that is: Xlib's default one ends the process.
void OnIOErrorExit(Display* display, void*) {
    // Marks the connection even if a handler installed over OnIOError did not chain to it. After
    // OnIOError has run, this merely sets the flag again.
    std::lock_guard<std::mutex> lock(g_mutex);
    MarkLost(display);
}

void KeepModuleLoaded() {
    // Runs under g_mutex, from Unwatch. The flag keeps the pinning and its message to one time per
    // process.
    if (g_keptLoaded) return;
    g_keptLoaded = true;
    Dl_info info;
    // The address of a function of this module tells dladdr which file to name to dlopen.
    if (!dladdr(reinterpret_cast<void*>(&OnError), &info) || !info.dli_fname) return;
    // RTLD_NODELETE on the module itself: unloading would leave a dangling handler behind.
    if (dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
        std::fprintf(stderr,
                     "Soravel: another X error handler was installed over the plug-in's; the "
                     "plug-in stays loaded\n");
}

// Puts the earlier handler back if the current one is still ours; answers whether ours may
// still be called (by a handler installed over it, which chains to it).
template <typename Handler>
bool Restore(Handler (*set)(Handler), Handler ours, Handler earlier, bool& installed) {
    if (!installed) return false;
    // Xlib has no call that just reads the current handler, so it is learned by replacing it and,
    // if it is not ours, set again below.
    const Handler current = set(earlier);
    if (current == ours) {
        installed = false;
        return false;
    }
    set(current);
    // Leaving installed true keeps a later Watch from installing ours a second time. With a
    // foreign F over OnError, that would record F as the previous handler, and an error on an
    // unwatched display would go from OnError to F and back without end.
    return true;
}

}  // namespace

uint64_t Watch(Display* display) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_errorInstalled) {
        g_previousError = XSetErrorHandler(OnError);
        g_errorInstalled = true;
    }
    if (!g_ioErrorInstalled) {
        g_previousIOError = XSetIOErrorHandler(OnIOError);
        g_ioErrorInstalled = true;
    }
    // This handler belongs to one Display, so it is set for each connection, unlike the two
    // process-wide ones above.
    XSetIOErrorExitHandler(display, OnIOErrorExit, nullptr);
    const uint64_t token = g_nextToken++;
    g_watched.push_back(Watched{token, display, false, false, {}});
    return token;
}

void Unwatch(uint64_t token) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::erase_if(g_watched, [&](const Watched& w) { return w.token == token; });
    // The remaining connections still depend on the handlers.
    if (!g_watched.empty()) return;
    // Both results are taken before they are tested, since a call inside the || would be skipped
    // when the first is true.
    const bool errorStillCalled =
        Restore<XErrorHandler>(XSetErrorHandler, OnError, g_previousError, g_errorInstalled);
    const bool ioErrorStillCalled =
        Restore<XIOErrorHandler>(XSetIOErrorHandler, OnIOError, g_previousIOError, g_ioErrorInstalled);
    if (errorStillCalled || ioErrorStillCalled) KeepModuleLoaded();
}

void Expect(uint64_t token, int errorCode, int majorOpcode, int minorOpcode) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (Watched& w : g_watched)
        if (w.token == token) w.expected.push_back({errorCode, majorOpcode, minorOpcode});
}

// A token without an entry, such as one already unwatched, reads as not lost.
bool Lost(uint64_t token) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const Watched& w : g_watched)
        if (w.token == token) return w.lost;
    return false;
}

}  // namespace Wz::X11ErrorHandlers
