// MIDI for the scripts that could not be delivered in its own block (the scripts were busy
// on another thread, or the block's time for them was spent): kept in order, in storage
// fixed at construction, for the next processEvents. The host's MIDI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "midi/MidiDecoder.h"

namespace Wz {

class MidiBacklog {
public:
    static constexpr size_t kCapacity = 1024;

    struct Event {
        MidiMessage message;
        uint32_t deltaFrames;
    };

    bool Empty() const { return m_size == 0; }
    /// False, with nothing kept, when the backlog is full.
    bool Push(const MidiMessage& message, uint32_t deltaFrames) {
        if (m_size == kCapacity) return false;
        m_events[(m_first + m_size) % kCapacity] = {message, deltaFrames};
        ++m_size;
        return true;
    }
    /// Not when empty.
    Event Pop() {
        const Event event = m_events[m_first];
        m_first = (m_first + 1) % kCapacity;
        --m_size;
        return event;
    }

private:
    std::array<Event, kCapacity> m_events{};
    size_t m_first = 0;
    size_t m_size = 0;
};

}  // namespace Wz
