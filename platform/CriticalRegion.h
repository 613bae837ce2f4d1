// A re-enterable lock: the thread that holds it may enter again, each entry balanced by an
// exit. Usable with std::lock_guard / std::unique_lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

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
    /// Any thread; waits at most about that long, trying again every 50 microseconds.
    /// True when entered. (The C library's timed locks either follow the wall clock, which
    /// may jump, or are invisible to ThreadSanitizer here.)
    bool TryEnterFor(uint64_t nanoseconds) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + std::chrono::nanoseconds(nanoseconds);
        while (!m_mutex.try_lock()) {
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return true;
    }

    void lock() { Enter(); }
    void unlock() { Exit(); }
    bool try_lock() { return TryEnter(); }

private:
    std::recursive_mutex m_mutex;
};

}  // namespace Wz
