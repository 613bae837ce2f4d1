// A re-enterable lock: the thread that holds it may enter again, each entry balanced by an
// exit. Usable with std::lock_guard / std::unique_lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace Wz {

class CriticalRegion {
public:
    CriticalRegion() = default;
    CriticalRegion(const CriticalRegion&) = delete;
    CriticalRegion& operator=(const CriticalRegion&) = delete;

    /// Any thread; waits without limit.
    void Enter() { m_mutex.lock(); }
    void Exit() { m_mutex.unlock(); }
    bool TryEnter() { return m_mutex.try_lock(); }
    /// Any thread; waits at most that long. True when entered.
    bool TryEnterFor(uint64_t nanoseconds) {
        return m_mutex.try_lock_for(std::chrono::nanoseconds(nanoseconds));
    }

    void lock() { Enter(); }
    void unlock() { Exit(); }
    bool try_lock() { return TryEnter(); }

private:
    std::recursive_timed_mutex m_mutex;
};

}  // namespace Wz
