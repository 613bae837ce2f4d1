#include "platform/UpTime.h"

#include <time.h>

namespace Wz {

uint64_t UpTimeNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

}  // namespace Wz
