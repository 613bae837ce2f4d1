/*
 * Hands one text and two counters from the posting thread to the printing thread without a lock,
 * with m_full deciding which of them may touch m_text.
 */
#include "midi/DeferredReport.h"

#include <cstdio>
#include <cstring>

namespace Wz {

void DeferredReport::Post(const char* text) {
    if (m_full.load(std::memory_order_acquire)) {
        m_more.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::strncpy(m_text, text, kTextBytes - 1);
    // strncpy adds no terminator when the text fills all 255 bytes.
    m_text[kTextBytes - 1] = 0;
    // Set last, with release order, so the printing thread sees the complete text.
    m_full.store(true, std::memory_order_release);
}

void DeferredReport::CountDropped(uint32_t events) {
    m_dropped.fetch_add(events, std::memory_order_relaxed);
}

void DeferredReport::Print() {
    bool printed = false;
    if (m_full.load(std::memory_order_acquire)) {
        std::printf("@@@ %s\n", m_text);
        // Cleared after printing, since Post may overwrite the text from here on.
        m_full.store(false, std::memory_order_release);
        printed = true;
    }
    // Reading and zeroing in one step loses no concurrent increment.
    if (const uint32_t more = m_more.exchange(0, std::memory_order_relaxed)) {
        std::printf("@@@ %u more scripts were interrupted on the host's MIDI thread\n", more);
        printed = true;
    }
    if (const uint32_t dropped = m_dropped.exchange(0, std::memory_order_relaxed)) {
        std::printf("@@@ %u MIDI events for the scripts were dropped: the scripts were busy\n",
                    dropped);
        printed = true;
    }
    // A host's standard output is often a pipe or a file.
    if (printed) std::fflush(stdout);
}

}  // namespace Wz
