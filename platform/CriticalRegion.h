// A re-enterable lock: the thread that holds it may enter again, each entry balanced by an
// exit. Usable with std::lock_guard / std::unique_lock.
#pragma once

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

    void lock() { Enter(); }
    void unlock() { Exit(); }
    bool try_lock() { return TryEnter(); }

private:
    std::recursive_mutex m_mutex;
};

}  // namespace Wz
