#include "osc/SetParamQueue.h"

#include <cstdio>

namespace Wz {

bool OSCHelper::SetParamQueue::Write(int id, float value) {
    const int32_t write = m_write.load(std::memory_order_relaxed);
    // Acquire: the reader has finished with the slot it last read before we reuse it.
    if (write == m_read.load(std::memory_order_acquire)) {
        std::fputs("OSCHelper::SetParamQueue::Write() overflow\n", stderr);
        return false;
    }
    m_entries[write] = Entry{id, value};
    m_write.store((write + 1) % kSlots, std::memory_order_release);
    return true;
}

std::optional<OSCHelper::SetParamQueue::Entry> OSCHelper::SetParamQueue::Read() {
    const int32_t next = (m_read.load(std::memory_order_relaxed) + 1) % kSlots;
    if (next == m_write.load(std::memory_order_acquire)) return std::nullopt;
    const Entry entry = m_entries[next];
    m_read.store(next, std::memory_order_release);
    return entry;
}

}  // namespace Wz
