// Clocks: monotonic time since an arbitrary fixed point (start-up), and the processor time
// a thread has used, both in nanoseconds.
#pragma once

#include <cstdint>

namespace Wz {

/// Any thread; CLOCK_MONOTONIC.
uint64_t UpTimeNanoseconds();
/// Any thread: the processor time the calling thread has used (CLOCK_THREAD_CPUTIME_ID).
/// A system call, ten times the cost of UpTimeNanoseconds.
uint64_t ThreadCpuNanoseconds();

}  // namespace Wz
