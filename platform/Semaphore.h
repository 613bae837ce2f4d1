// A binary semaphore (maximum 1, initially 0) with a timed wait; a signal given before the
// wait is remembered.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Wz {

constexpr int32_t kMPTimeoutErr = -29296;

class Semaphore {
public:
    Semaphore() = default;
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    /// Any thread. Signals beyond the first before a wait are not counted.
    void Signal();
    /// 0 when signalled, kMPTimeoutErr after timeoutMs; a negative time-out waits without limit.
    int32_t Wait(long timeoutMs);

private:
    std::mutex m_mutex;
    std::condition_variable m_signalled;
    bool m_count = false;
};

}  // namespace Wz
