/*
 * Until something stores another value, the base port is the default.
 */
#include "osc/OSCBasePort.h"

#include "adaptor/Preferences.h"

std::atomic<int32_t> g_OSCBasePort{kDefaultOSCBasePort};
