// How long one call into the MIDI scripts may run. A script still running when its budget
// is spent is ended the way shutdown ends scripts (the debug hook) and reported with "@@@ ";
// its callbacks and timers stay, so it runs again at its next entry.
#pragma once

#include <cstdint>

namespace Wz {

struct ScriptBudget {
    enum class Report : uint8_t {
        ByCaller,  // the caller's own failure report carries the interruption (loading)
        Now,       // printed at once by the thread that entered
        Later,     // recorded without waiting; a timer prints it (the host's MIDI thread)
    };
    const char* entry;  // what entered, as the report names it
    uint64_t nanoseconds;
    const char* limit;  // the budget as the report names it
    Report report;
};

inline constexpr uint64_t kMillisecond = 1000000;

/// Where a host or a peer waits anyway: seconds, well below the 10 s that the OSC server's
/// stop waits for its task.
constexpr ScriptBudget Generous(const char* entry, ScriptBudget::Report report) {
    return {entry, 2000 * kMillisecond, "2 s", report};
}

inline constexpr ScriptBudget kLoadingBudget = Generous("loading", ScriptBudget::Report::ByCaller);
inline constexpr ScriptBudget kTimerBudget = Generous("a timer callback", ScriptBudget::Report::Now);
inline constexpr ScriptBudget kExecBudget = Generous("/exec", ScriptBudget::Report::Now);
inline constexpr ScriptBudget kCallBudget = Generous("/call", ScriptBudget::Report::Now);
inline constexpr ScriptBudget kStartNoteBudget = Generous("/startNote", ScriptBudget::Report::Now);
inline constexpr ScriptBudget kStopNoteBudget = Generous("/stopNote", ScriptBudget::Report::Now);
/// A MIDI handler called on its own, outside processEvents and the OSC notes.
inline constexpr ScriptBudget kMidiHandlerBudget =
    Generous("a MIDI callback", ScriptBudget::Report::Now);
/// Each callback of processEvents, on the host's audio thread in most hosts, and the wait
/// for the script lock there. A realtime host survives a dropout, not a hang.
inline constexpr ScriptBudget kProcessEventsBudget{"a MIDI callback", 5 * kMillisecond, "5 ms",
                                                   ScriptBudget::Report::Later};

}  // namespace Wz
