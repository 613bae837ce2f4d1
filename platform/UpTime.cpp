/*
 * Folds a clock's seconds and nanoseconds into one 64-bit count: 2 s and 5 ns read as 2000000005.
 */
#include "platform/UpTime.h"

#include <time.h>

namespace Wz {

namespace {
uint64_t Read(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}
}  // namespace

uint64_t UpTimeNanoseconds() { return Read(CLOCK_MONOTONIC); }

uint64_t ThreadCpuNanoseconds() { return Read(CLOCK_THREAD_CPUTIME_ID); }

}  // namespace Wz
