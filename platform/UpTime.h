// Monotonic time since an arbitrary fixed point (start-up), in nanoseconds.
#pragma once

#include <cstdint>

namespace Wz {

/// Any thread; CLOCK_MONOTONIC.
uint64_t UpTimeNanoseconds();

}  // namespace Wz
