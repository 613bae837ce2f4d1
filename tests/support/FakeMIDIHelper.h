// The MIDI helper of the tests, fuzz targets and benchmarks: its GUI flags live in its
// effect's record, as the effect's own helper keeps them, and its scripts have the OSC
// server's script functions (whose paths do nothing without a server).
#pragma once

#include "midi/LuaMIDIEngine.h"

namespace Wz {
class OSCHelper;
}

namespace testsupport {

class FakeMIDIHelper : public Wz::LuaMIDIHelper {
public:
    FakeMIDIHelper(ConstructionKey key, OrnuAuBase* effect, Wz::OSCHelper* osc = nullptr);
    void setGUIBoolValue(int index, int value) override;
    bool getGUIBoolValue(int index) const override;
};

using FakeEngine = Wz::LuaMIDIEngine<FakeMIDIHelper>;

}  // namespace testsupport
