// A preemptive task: an entry function with one pointer, run on its own std::thread.
// Threads cannot be killed safely, so stopping is cooperative (a quit bit and a bounded wait
// by the owner); a task that does not stop is detached and its objects must be leaked.
#pragma once

#include <memory>
#include <thread>

namespace Wz {

class Task {
public:
    using Entry = void (*)(void*);

    /// Starts the task at once. If the system refuses a thread, that is reported on stderr
    /// and Started() is false.
    Task(Entry entry, void* arg);
    /// Joins a task that has finished; one still running is handled as by Terminate.
    ~Task();
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    bool Started() const;
    /// True once the entry function has returned.
    bool Finished() const;
    /// Waits without limit for the entry to return.
    void Join();
    /// Waits at most timeoutMs (negative: without limit); true when the task ended and was joined.
    bool JoinFor(long timeoutMs);
    /// Joins a finished task; a task still running is reported on stderr and detached, and
    /// the module holding its code is kept loaded. The caller must then keep (leak) every
    /// object the task uses.
    void Terminate();

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

/// Always true on Linux: std::thread is always there.
bool TasksAvailable();

}  // namespace Wz
