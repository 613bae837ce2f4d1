/*
 * Brings up one effect and keeps it until destruction. Construction ends with a started plugin, or
 * with a null m_plugin and a failure noted in the context; Reconfigure does not test the pointer,
 * so callers must check ok() first.
 */
#include "host/validate/ValidateInstance.h"

#include "host/validate/ValidateContext.h"

namespace host {

ValidateInstance::ValidateInstance(ValidateContext& context, const PluginModule& module,
                                   float sampleRate, int blockSize)
    : m_sampleRate(sampleRate), m_blockSize(blockSize) {
    AEffect* effect = module.instantiate();
    if (!effect) {
        context.Fail("instantiation failed: " + module.error());
        return;
    }
    // Owned from here on, so the reset below closes an effect that fails the test.
    m_plugin = std::make_unique<Plugin>(effect);
    if (!(effect->flags & effFlagsCanReplacing) || !effect->processReplacing) {
        context.Fail("the effect cannot process replacing; nothing here can drive it");
        m_plugin.reset();  // closes it
        return;
    }
    m_plugin->start(sampleRate, blockSize);
}

ValidateInstance::~ValidateInstance() = default;  // Plugin::close suspends and closes

void ValidateInstance::Reconfigure(float sampleRate, int blockSize) {
    m_sampleRate = sampleRate;
    m_blockSize = blockSize;
    // VST 2 effects take a new rate or block size only while suspended.
    m_plugin->suspend();
    SetHostSampleRate(sampleRate);
    SetHostBlockSize(blockSize);
    m_plugin->dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    m_plugin->dispatch(effSetBlockSize, 0, blockSize);
    m_plugin->resume();
}

}  // namespace host
