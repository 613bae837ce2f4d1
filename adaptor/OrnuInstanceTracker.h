// The process-wide list of live effect instances, through which one instance's scripts read
// and write the parameters and flags of others, addressed by their OSC index (the current
// program's parameter 18, matched by exact float equality).
#pragma once

#include <vector>

#include "platform/CriticalRegion.h"

class OrnuAuBase;

class OrnuInstanceTracker {
public:
    // Every operation holds ms_criticalSection for its whole duration. Callers: the host's
    // thread creating or destroying an instance (Add/Remove) and the MIDI script's thread
    // (which may hold its script lock; the tracker lock never comes first).

    /// Appends; the effect calls this as the last step of its construction.
    static void AddInstance(OrnuAuBase* instance);
    /// Erases every entry equal to instance; the first step of the effect's destruction.
    static void RemoveInstance(OrnuAuBase* instance);

    /// Every match, in list order: its ChangeParameter from the tracker (the program's value
    /// in native units, then updateDisplay). A parameter outside 0..18, or a value the
    /// tracker's row refuses (not finite), changes nothing and answers false.
    static bool SetParameterOnAllByOSCIndex(int oscIndex, int parameter, float value);
    /// The first-added match's current value; 0 when none matches or the parameter is invalid.
    static float GetParameterFromAllByOSCIndex(int oscIndex, int parameter);
    /// Every match: GUI flag number flag becomes 1 if value is non-zero, else 0. A flag
    /// outside 0..7 changes nothing.
    static void SetGUIBoolValueOnAllByOSCIndex(int oscIndex, int flag, int value);
    /// The first-added match's flag (0 or 1); 0 when none matches or the flag is invalid.
    static int GetGUIBoolValueFromAllByOSCIndex(int oscIndex, int flag);

private:
    static std::vector<OrnuAuBase*> ms_instances;
    static Wz::CriticalRegion ms_criticalSection;
};
