// The VST 2.x extensions of AudioEffect: events, program names by index, identity and canDo.
#pragma once

#include "platform/vst/AudioEffect.h"

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
        : AudioEffect(audioMaster, numPrograms, numParams) {}

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                         float opt) override;

    // ---- host calls --------------------------------------------------------------
    /// The host's MIDI thread (usually the audio thread), once per block with events.
    virtual VstInt32 processEvents(VstEvents* /*events*/) { return 0; }
    virtual bool canParameterBeAutomated(VstInt32 index) { return index >= 0 && index < m_numParams; }
    virtual bool getProgramNameIndexed(VstInt32 /*category*/, VstInt32 /*index*/, char* /*text*/) {
        return false;
    }
    virtual bool getEffectName(char* /*name*/) { return false; }
    virtual bool getVendorString(char* /*text*/) { return false; }
    virtual bool getProductString(char* /*text*/) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstInt32 canDo(char* /*text*/) { return 0; }
    virtual VstInt32 getPlugCategory() { return kPlugCategUnknown; }
    virtual VstInt32 getVstVersion() { return kVstVersion; }
    virtual VstInt32 getTailSize() { return 0; }
    virtual VstInt32 getGetTailSize() { return getTailSize(); }
    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }
    virtual VstInt32 getNumMidiInputChannels() { return 0; }

    // ---- services ------------------------------------------------------------------
    /// Asks the host to deliver MIDI to processEvents.
    void wantEvents(VstInt32 filter = 1) { callHost(audioMasterWantMidi, 0, filter); }
    /// Asks the host to re-read parameter values and names; any thread.
    bool updateDisplay() { return callHost(audioMasterUpdateDisplay) != 0; }
    bool beginEdit(VstInt32 index) { return callHost(audioMasterBeginEdit, index) != 0; }
    bool endEdit(VstInt32 index) { return callHost(audioMasterEndEdit, index) != 0; }
    void isSynth(bool state = true);
    void noTail(bool state = true);
};
