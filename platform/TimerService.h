// Event-loop timers. One process-wide timer thread plays the part of the main event loop:
// every timer procedure runs on it, never on the audio thread. The thread starts with the
// first timer and is stopped and joined when the module is unloaded.
#pragma once

#include <cstdint>

namespace Wz {

using TimerHandle = uint64_t;
using TimerProc = void (*)(TimerHandle, void* user);

/// Any thread. Seconds until the first call and between calls (0: once). Negative or NaN
/// times count as 0; very large ones are capped. Answers 0 when proc is null.
TimerHandle InstallEventLoopTimer(double firstFireSeconds, double intervalSeconds,
                                  TimerProc proc, void* user);
/// Any thread; stops the timer for good (an unknown or removed handle is ignored). From
/// another thread it waits until a running call of that timer's procedure has returned, so
/// the caller must not hold a lock that the procedure takes; from the timer thread (inside
/// its own or another timer's procedure) it does not wait.
void RemoveEventLoopTimer(TimerHandle handle);
/// True on the timer thread, i.e. inside a timer procedure.
bool IsTimerThread();

}  // namespace Wz
