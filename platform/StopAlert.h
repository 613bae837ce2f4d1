// The stop alert for fatal set-up problems: one line on stderr, "message: explanation".
#pragma once

namespace Wz {

/// Any thread; null texts print as empty.
void StopAlert(const char* message, const char* explanation);

}  // namespace Wz
