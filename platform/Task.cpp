#include "platform/Task.h"

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>

namespace Wz {

// Shared with the thread itself, so that a detached task can still mark itself finished
// after its Task object is gone.
struct Task::State {
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
};

Task::Task(Entry entry, void* arg) : m_state(std::make_shared<State>()) {
    try {
        m_thread = std::thread([state = m_state, entry, arg] {
            entry(arg);
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->finished = true;
            }
            state->ended.notify_all();
        });
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "Soravel: could not start a task: %s\n", e.what());
    }
}

Task::~Task() {
    if (m_thread.joinable()) Terminate();
}

bool Task::Started() const { return m_thread.joinable() || Finished(); }

bool Task::Finished() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->finished;
}

void Task::Join() {
    if (m_thread.joinable()) m_thread.join();
}

bool Task::JoinFor(long timeoutMs) {
    if (!m_thread.joinable()) return true;
    if (timeoutMs >= 0) {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        if (!m_state->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                     [this] { return m_state->finished; }))
            return false;
    }
    m_thread.join();
    return true;
}

void Task::Terminate() {
    if (!m_thread.joinable()) return;
    if (Finished()) {
        m_thread.join();
        return;
    }
    std::fprintf(stderr, "Soravel: a task did not stop in time and is left running\n");
    m_thread.detach();
    // The detached thread still runs this module's code: it stays mapped even when the host
    // unloads it afterwards.
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&TasksAvailable), &info) != 0 && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

bool TasksAvailable() { return true; }

}  // namespace Wz
