// Flush-to-zero and denormals-are-zero for the length of an audio block: decaying filter
// histories and envelopes would otherwise turn subnormal when the input falls silent,
// and each operation on a subnormal costs a hundred cycles on x86.
#pragma once

#include <xmmintrin.h>

class ScopedFlushDenormals {
public:
    ScopedFlushDenormals() : m_saved(_mm_getcsr()) { _mm_setcsr(m_saved | kBits); }
    /// Gives the host back its own two bits; the exception flags raised meanwhile stay.
    ~ScopedFlushDenormals() { _mm_setcsr((_mm_getcsr() & ~kBits) | (m_saved & kBits)); }
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    static constexpr unsigned kBits = kFlushToZero | kDenormalsAreZero;
    unsigned m_saved;
};
