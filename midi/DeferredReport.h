// Reports of the host's MIDI thread, which must not print (a write to a full pipe blocks):
// that thread records them here without allocating or waiting, and another thread prints
// them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Wz {

class DeferredReport {
public:
    static constexpr size_t kTextBytes = 256;

    /// The host's MIDI thread. Keeps the text (without "@@@ ") until it has been printed;
    /// meanwhile further reports are only counted.
    void Post(const char* text);
    /// The host's MIDI thread: MIDI events for the scripts that had to be dropped.
    void CountDropped(uint32_t events);
    /// Timer thread or the engine's shutdown: prints what was recorded and forgets it.
    void Print();

private:
    std::atomic<bool> m_full{false};  // m_text holds a report not printed yet
    char m_text[kTextBytes] = {};
    std::atomic<uint32_t> m_more{0};
    std::atomic<uint32_t> m_dropped{0};
};

}  // namespace Wz
