/*
 * Routes the helper's GUI flags to atomics in the effect's DataToGui record and hands the OSC
 * script functions to the base class.
 */
#include "support/FakeMIDIHelper.h"

#include "adaptor/OrnuAuBase.h"
#include "osc/OSCHelper.h"

namespace testsupport {

FakeMIDIHelper::FakeMIDIHelper(ConstructionKey key, OrnuAuBase* effect, Wz::OSCHelper* osc)
    : LuaMIDIHelper(key, effect, {Wz::OSCHelper::ScriptFunctions(osc)}) {}

void FakeMIDIHelper::setGUIBoolValue(int index, int value) {
    // Any nonzero value is stored as 1; relaxed order keeps each flag atomic without ordering
    // other data.
    Effect()->GetDataToGui()->guiBoolValues[index].store(value != 0 ? 1 : 0,
                                                         std::memory_order_relaxed);
}

bool FakeMIDIHelper::getGUIBoolValue(int index) const {
    return Effect()->GetDataToGui()->guiBoolValues[index].load(std::memory_order_relaxed) != 0;
}

}  // namespace testsupport
