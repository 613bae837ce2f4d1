// The ring of pending change notifications between the threads that set parameters and
// the notification task. One reader; writers take turns through the server's writer
// lock, held only around Write. At most 63 entries wait at a time. (The editor's controls
// have a queue of their own, OrnuListener's: the two carry different sources' changes,
// to different threads, and neither may wait for the other.)
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "osc/OSCHelper.h"

namespace Wz {

class OSCHelper::SetParamQueue {
public:
    static constexpr int kSlots = 64;

    struct Entry {
        int32_t id;
        float value;
    };

    /// Writers, one at a time (the audio thread may be one): false when full, after
    /// printing the overflow message. Never allocates or blocks.
    bool Write(int id, float value);
    /// The notification task only: the oldest entry, or none when empty.
    std::optional<Entry> Read();

private:
    Entry m_entries[kSlots] = {};
    std::atomic<int32_t> m_read{kSlots - 1};  // the slot read last
    std::atomic<int32_t> m_write{0};          // the next slot to write
};

}  // namespace Wz
