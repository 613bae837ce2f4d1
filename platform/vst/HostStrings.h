// Bounded copies between the plug-in's texts and the host's string buffers.
#pragma once

#include <cstring>

#include "platform/vst/AEffect.h"

/// Largest block size a host may announce; larger announcements are ignored.
constexpr VstIntPtr kMaxBlockSize = 1 << 20;

/// Lets a virtual write into a roomy scratch buffer, then copies at most `limit`
/// characters and the terminator into the host's buffer.
class HostStringOut {
public:
    HostStringOut(void* dest, int limit) : m_dest(static_cast<char*>(dest)), m_limit(limit) {}

    template <typename Fill>
    VstIntPtr fill(Fill&& f) {
        char scratch[kScratch] = {};
        f(scratch);
        scratch[kScratch - 1] = 0;
        size_t n = strnlen(scratch, size_t(m_limit));
        std::memcpy(m_dest, scratch, n);
        m_dest[n] = 0;
        return 1;
    }

    /// Answers whether the virtual reported success, still copying its text.
    template <typename Fill>
    VstIntPtr fillIf(Fill&& f) {
        bool ok = false;
        fill([&](char* t) { ok = f(t); });
        return ok ? 1 : 0;
    }

private:
    static constexpr int kScratch = 512;
    char* m_dest;
    int m_limit;
};

/// A host-supplied text, copied with a bound so a missing terminator stays harmless.
class HostStringIn {
public:
    explicit HostStringIn(const void* src) {
        size_t n = strnlen(static_cast<const char*>(src), sizeof(m_text) - 1);
        std::memcpy(m_text, src, n);
        m_text[n] = 0;
    }
    char* text() { return m_text; }

private:
    char m_text[256];
};
