// The module's only exported symbols: the VST 2.4 entry point and its older alias.
#include "platform/vst/AudioEffect.h"

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(
    audioMasterCallback audioMaster) {
    if (!audioMaster || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0) == 0)
        return nullptr;
    try {
        AudioEffect* effect = createEffectInstance(audioMaster);
        return effect ? effect->getAeffect() : nullptr;
    } catch (...) {
        return nullptr;  // nothing may cross into the host
    }
}

// Some hosts look for "main"; C++ cannot define a main that returns a pointer.
extern "C" __attribute__((visibility("default"), alias("VSTPluginMain"))) AEffect* main_plugin(
    audioMasterCallback audioMaster) __asm__("main");
