// The smallest effect that the benchmarks run a MIDI engine or an OSC server for: one
// program, a DataToGui record, and the host callback it is given.
#pragma once

#include "adaptor/OrnuAuBase.h"

class BenchEffect : public OrnuAuBase {
public:
    explicit BenchEffect(audioMasterCallback host) : OrnuAuBase(host, 1, OrnuProgramBasic::Factory) {}
    DataToGui* GetDataToGui() const override { return const_cast<DataToGui*>(&m_data); }

private:
    DataToGui m_data;
};
