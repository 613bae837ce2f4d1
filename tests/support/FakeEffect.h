// The smallest concrete effect the tests, fuzz targets, test modules and benchmarks run the
// framework, a MIDI engine or an OSC server for: the effect's parameter table, programs at
// its defaults, a DataToGui record and the host callback it is given.
#pragma once

#include "adaptor/DataToGui.h"
#include "adaptor/OrnuAuBase.h"

namespace testsupport {

class FakeEffect : public OrnuAuBase {
public:
    /// host null: no host, as before effOpen.
    explicit FakeEffect(audioMasterCallback host, int programs = 1);
    /// With a parameter table of the test's own (it outlives the effect).
    FakeEffect(audioMasterCallback host, int programs, ParamTable params);
    DataToGui* GetDataToGui() const override { return &m_data; }
    /// The current program's value.
    float value(int id) const { return GetCurrentProgram()->GetParameter(id); }

protected:
    /// What the test modules declare: two inputs, two outputs, processReplacing, and the
    /// unique ID of four characters.
    void DeclareStereoModule(const char (&uniqueId)[5]);

private:
    mutable DataToGui m_data;
};

}  // namespace testsupport
