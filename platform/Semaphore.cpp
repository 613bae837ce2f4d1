#include "platform/Semaphore.h"

#include <chrono>

namespace Wz {

void Semaphore::Signal() {
    // Notified under the lock: a waiter that wakes may destroy the semaphore at once (a task
    // signalling its end), so nothing of it may be touched after the lock is released.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_count = true;
    m_signalled.notify_one();
}

int32_t Semaphore::Wait(long timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto signalled = [this] { return m_count; };
    if (timeoutMs < 0)
        m_signalled.wait(lock, signalled);
    else if (!m_signalled.wait_for(lock, std::chrono::milliseconds(timeoutMs), signalled))
        return kMPTimeoutErr;
    m_count = false;
    return 0;
}

}  // namespace Wz
