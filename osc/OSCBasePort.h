// The OSC base port shared by every instance of the process.
#pragma once

#include <atomic>
#include <cstdint>

/// The preference "OSC Base Port", read by each instance's Initialize (the preferences
/// dialog writes it too); an instance listens on this plus its parameter 18. Any thread.
extern std::atomic<int32_t> g_OSCBasePort;
