// 32 flag bits that one thread waits for and others set: a wait hands back every bit set so
// far and clears them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Wz {

class EventGroup {
public:
    EventGroup() = default;
    EventGroup(const EventGroup&) = delete;
    EventGroup& operator=(const EventGroup&) = delete;

    /// Any thread: ORs the bits in and wakes a waiter.
    void Set(uint32_t bits);
    /// The group's one waiting thread (the task it wakes: an OSC task, a render task),
    /// holding no lock of the system's. Returns as soon as any bit is set, with all bits set
    /// so far (which are cleared), or 0 after timeoutMs. A negative time-out waits without
    /// limit; 0 only polls.
    uint32_t Wait(long timeoutMs = -1);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint32_t m_bits = 0;
};

}  // namespace Wz
