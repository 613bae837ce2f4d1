/*
 * Prints and returns; null is replaced because %s needs a string.
 */
#include "platform/StopAlert.h"

#include <cstdio>

namespace Wz {

void StopAlert(const char* message, const char* explanation) {
    std::fprintf(stderr, "%s: %s\n", message ? message : "", explanation ? explanation : "");
}

}  // namespace Wz
