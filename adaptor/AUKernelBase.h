// A per-channel DSP object of an effect; the framework calls Process once per block.
#pragma once

class OrnuAuBase;

class AUKernelBase {
public:
    explicit AUKernelBase(OrnuAuBase* owner) : m_owner(owner) {}
    virtual ~AUKernelBase() = default;
    virtual void Reset() {}
    /// Host's audio thread. source and destination may be the same buffer.
    virtual void Process(const float* source, float* destination, unsigned long frames,
                         unsigned long channels, bool& ioSilence) = 0;

    OrnuAuBase* GetOwner() const { return m_owner; }

protected:
    OrnuAuBase* m_owner;
};
