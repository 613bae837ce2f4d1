// A private X server for one test program: Xvfb on a display number it picks itself, started
// on first use and stopped by its process id when the program ends. Test programs run side
// by side, and one server has one pointer and one keyboard focus.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class XvfbServer {
public:
    /// Starts Xvfb with a 1400 × 2200 × 24 screen (room for the longest drag) and the extra
    /// arguments, and points DISPLAY at it. On failure Running() is false and Error() says why.
    explicit XvfbServer(const std::vector<std::string>& extraArguments = {});
    /// Stops the server (SIGTERM, then waits for it).
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Running() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    const std::string& Display() const { return m_display; }
    const std::string& Error() const { return m_error; }

private:
    pid_t m_pid = -1;
    std::string m_display;
    std::string m_error;
};

/// The program's server, started at the first call; DISPLAY names it from then on.
XvfbServer& PrivateXServer();

}  // namespace testsupport
