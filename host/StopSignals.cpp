/*
 * Turns stop signals into data read from a signalfd. The constructor blocks them and opens the
 * descriptor, take() consumes one signal per call, and release() or the destructor puts the saved
 * mask back. m_blocked records whether there is still a mask to put back.
 */
#include "host/StopSignals.h"

#include <fcntl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

StopSignals::StopSignals() {
    sigemptyset(&m_signals);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller ignores (nohup's hang-up) stays ignored: blocked, the kernel
        // would queue it for the descriptor instead of dropping it.
        struct sigaction current;
        if (sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaddset(&m_signals, s);
    }
    if (pthread_sigmask(SIG_BLOCK, &m_signals, &m_previous) != 0) {
        m_error = "cannot block the stop signals";
        return;
    }
    m_blocked = true;
    m_fd = signalfd(-1, &m_signals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_fd < 0) m_error = std::string("cannot wait for stop signals: ") + std::strerror(errno);
}

StopSignals::~StopSignals() {
    if (m_fd >= 0) close(m_fd);
    if (m_blocked) pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

std::string StopSignals::take() {
    signalfd_siginfo info;
    // The descriptor is non-blocking, so with nothing queued read() fails at once and the answer
    // is empty.
    if (m_fd < 0 || read(m_fd, &info, sizeof info) != ssize_t(sizeof info)) return "";
    const char* name = sigabbrev_np(int(info.ssi_signo));
    return std::string("SIG") + (name ? name : "?");
}

void StopSignals::release() {
    // Emptied before the mask is restored: a signal still pending would be delivered at the moment
    // of unblocking.
    while (!take().empty()) {
    }
    if (m_blocked) pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    m_blocked = false;
}

}  // namespace host
