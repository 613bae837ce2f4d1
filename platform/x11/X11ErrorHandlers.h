// The process-wide X error and I/O error handlers that keep a host alive whatever happens to
// the plug-in's own connections: errors on them are swallowed (the first one is reported),
// a lost one is marked as such instead of ending the process, and everything that concerns
// the host's connections goes on to the handlers that were installed before.
#pragma once

#include <cstdint>

struct _XDisplay;

namespace Wz::X11ErrorHandlers {

/// Interface threads and render tasks, no lock held, right after XOpenDisplay: installs the handlers with the first connection and
/// watches this one from now on. Answers the token for Unwatch and Lost.
uint64_t Watch(_XDisplay* display);
/// Interface threads and render tasks, no lock held, after XCloseDisplay. With the last connection gone the earlier handlers come
/// back, if the current ones are still the plug-in's; otherwise a handler installed over ours
/// may still call it, so the module keeps itself loaded.
void Unwatch(uint64_t token);
/// Any thread, no lock held: whether the connection has had an I/O error (killed, server gone). After that
/// only XPending (which answers 0) and XCloseDisplay may be called on it.
bool Lost(uint64_t token);
/// The thread that owns the connection, no lock held: errors of that code on that request
/// (major and minor opcode) are expected on it and swallowed without a report.
void Expect(uint64_t token, int errorCode, int majorOpcode, int minorOpcode);

}  // namespace Wz::X11ErrorHandlers
