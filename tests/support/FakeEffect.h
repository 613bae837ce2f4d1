// The smallest concrete effect the tests, fuzz targets and benchmarks run the framework, a
// MIDI engine or an OSC server for: the effect's parameter table, programs at its
// defaults, a DataToGui record and the host callback it is given. And the MIDI helper
// that keeps its GUI flags in that record, as the effect's own does, with the OSC
// server's script functions (which do nothing without a server).
#pragma once

#include "adaptor/DataToGui.h"
#include "adaptor/OrnuAuBase.h"
#include "midi/LuaMIDIEngine.h"

namespace Wz {
class OSCHelper;
}

namespace testsupport {

class FakeEffect : public OrnuAuBase {
public:
    /// host null: no host, as before effOpen.
    explicit FakeEffect(audioMasterCallback host, int programs = 1);
    DataToGui* GetDataToGui() const override { return &m_data; }
    /// The current program's value.
    float value(int id) const { return GetCurrentProgram()->GetParameter(id); }

private:
    mutable DataToGui m_data;
};

class FakeMIDIHelper : public Wz::LuaMIDIHelper {
public:
    FakeMIDIHelper(ConstructionKey key, OrnuAuBase* effect, Wz::OSCHelper* osc = nullptr);
    void setGUIBoolValue(int index, int value) override;
    bool getGUIBoolValue(int index) const override;
};

using FakeEngine = Wz::LuaMIDIEngine<FakeMIDIHelper>;

}  // namespace testsupport
