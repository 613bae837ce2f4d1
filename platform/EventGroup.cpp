#include "platform/EventGroup.h"

#include <chrono>

namespace Wz {

void EventGroup::Set(uint32_t bits) {
    // Notified under the lock: the waiter may delete the group as soon as it has its bits.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bits |= bits;
    m_changed.notify_all();
}

uint32_t EventGroup::Wait(long timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto anySet = [this] { return m_bits != 0; };
    if (timeoutMs < 0)
        m_changed.wait(lock, anySet);
    else if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), anySet))
        return 0;
    const uint32_t bits = m_bits;
    m_bits = 0;
    return bits;
}

}  // namespace Wz
