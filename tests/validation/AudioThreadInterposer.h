// The validation program's own allocator and lock entry points (malloc family, operator
// new/delete, pthread mutexes and rwlocks, semaphores). The program exports them, so the
// modules it loads bind to them; they count on a thread only between Begin and End.
#pragma once

#include "host/validate/Validate.h"

namespace validationtest {

/// The probe the real-time section uses; counts on the calling thread only.
const host::AudioThreadProbe& InterposingProbe();

}  // namespace validationtest
