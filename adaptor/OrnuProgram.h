// A program: the parameter values (native units) and its name. The current program is
// the live parameter state; its values are read by the audio thread without a lock.
#pragma once

#include <atomic>

#include "adaptor/ParameterTable.h"

class OrnuProgram {
public:
    virtual ~OrnuProgram() = default;
    /// Any thread; index 0..18, checked by the callers.
    virtual void SetParameter(int index, float value) = 0;
    virtual float GetParameter(int index) const = 0;
    virtual void SetName(const char* name) = 0;
    virtual const char* GetName() const = 0;
    virtual void* GetChunk() const { return nullptr; }
    virtual long GetChunkSize() const { return 0; }
    virtual void SetChunk(void* /*data*/, long /*size*/) {}
};

class OrnuProgramBasic : public OrnuProgram {
public:
    static constexpr int kNameBytes = 32;

    void SetParameter(int index, float value) override {
        m_values[index].store(value, std::memory_order_relaxed);
    }
    float GetParameter(int index) const override {
        return m_values[index].load(std::memory_order_relaxed);
    }
    void SetName(const char* name) override;
    const char* GetName() const override { return m_name; }

    static OrnuProgram* Factory() { return new OrnuProgramBasic; }

private:
    std::atomic<float> m_values[kNumParams];
    char m_name[kNameBytes] = {};
};
