// Ctrl-C, SIGTERM and SIGHUP as a descriptor to wait on rather than a handler to run: the
// signals are blocked in the thread that makes this object, and so in every thread started
// after it (a plug-in's), and wait in a signalfd until the processing loop reads them. One
// the process ignores stays ignored.
#pragma once

#include <signal.h>

#include <string>

namespace host {

class StopSignals {
public:
    /// Make it before anything starts a thread, or that thread may take the signal.
    StopSignals();
    ~StopSignals();  // restores the calling thread's signal mask
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    /// False (and error() says why) when no signalfd could be made.
    bool ok() const { return m_fd >= 0; }
    const std::string& error() const { return m_error; }
    /// Readable once a stop signal is waiting.
    int fd() const { return m_fd; }
    /// The name of a waiting stop signal ("SIGINT"), consumed; empty when none waits.
    std::string take();
    /// Forgets waiting signals and unblocks them in this thread, so that a second Ctrl-C
    /// during a slow shutdown ends the process the ordinary way.
    void release();

private:
    sigset_t m_signals;
    sigset_t m_previous;
    bool m_blocked = false;
    int m_fd = -1;
    std::string m_error;
};

}  // namespace host
