// One effect of the module under test, instantiated through the entry point and started
// the way Linux hosts start an effect (open, sample rate, block size, resume).
#pragma once

#include <memory>

#include "host/PluginLoader.h"

namespace host {

class ValidateContext;

class ValidateInstance {
public:
    /// On failure ok() is false and the context holds the reason.
    ValidateInstance(ValidateContext& context, const PluginModule& module, float sampleRate,
                     int blockSize);
    /// Suspends and closes (the effect deletes itself).
    ~ValidateInstance();
    ValidateInstance(const ValidateInstance&) = delete;
    ValidateInstance& operator=(const ValidateInstance&) = delete;

    bool ok() const { return m_plugin != nullptr; }
    Plugin& plugin() { return *m_plugin; }
    AEffect* effect() const { return m_plugin ? m_plugin->effect() : nullptr; }
    int inputs() const { return m_plugin->effect()->numInputs; }
    int outputs() const { return m_plugin->effect()->numOutputs; }
    float sampleRate() const { return m_sampleRate; }
    int blockSize() const { return m_blockSize; }

    /// Between blocks, as hosts change settings: suspend, new rate and largest block, resume.
    void Reconfigure(float sampleRate, int blockSize);
    void Process(float** inputs, float** outputs, int frames) const {
        m_plugin->effect()->processReplacing(m_plugin->effect(), inputs, outputs, frames);
    }

private:
    std::unique_ptr<Plugin> m_plugin;
    float m_sampleRate;
    int m_blockSize;
};

}  // namespace host
