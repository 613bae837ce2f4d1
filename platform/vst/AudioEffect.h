// The VST 2.4 plug-in class layer: an AudioEffect owns the AEffect record the host
// holds and turns the host's dispatcher calls into virtual operations.
#pragma once

#include <atomic>

#include "platform/vst/AEffect.h"

class AEffEditor;

class AudioEffect {
public:
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();

    AEffect* getAeffect() { return &m_cEffect; }
    /// The AudioEffect that owns a record handed out by getAeffect.
    static AudioEffect* fromAeffect(AEffect* e) { return static_cast<AudioEffect*>(e->object); }

    // ---- host calls (any host thread unless noted) -------------------------------
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt);
    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setSampleRate(float rate) { m_sampleRate = rate; }
    virtual void setBlockSize(VstInt32 frames) { m_blockSize = frames; }
    /// Host's audio thread.
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 frames) = 0;
    virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}
    virtual float getParameter(VstInt32 /*index*/) { return 0; }
    virtual void setProgram(VstInt32 program) { m_curProgram.store(program, std::memory_order_relaxed); }
    virtual VstInt32 getProgram() { return m_curProgram.load(std::memory_order_relaxed); }
    virtual void setProgramName(char* /*name*/) {}
    virtual void getProgramName(char* name) { name[0] = 0; }
    virtual void getParameterLabel(VstInt32 /*index*/, char* label) { label[0] = 0; }
    virtual void getParameterDisplay(VstInt32 /*index*/, char* text) { text[0] = 0; }
    virtual void getParameterName(VstInt32 /*index*/, char* text) { text[0] = 0; }
    virtual VstInt32 getChunk(void** /*data*/, bool /*isPreset*/) { return 0; }
    virtual VstInt32 setChunk(void* /*data*/, VstInt32 /*size*/, bool /*isPreset*/) { return 0; }

    // ---- configuration, from the constructor of the concrete effect --------------
    void setUniqueID(VstInt32 id) { m_cEffect.uniqueID = id; }
    void setNumInputs(VstInt32 n) { m_cEffect.numInputs = n; }
    void setNumOutputs(VstInt32 n) { m_cEffect.numOutputs = n; }
    void canProcessReplacing(bool state = true);
    void canMono(bool /*state*/ = true) {}
    void setInitialDelay(VstInt32 delay) { m_cEffect.initialDelay = delay; }
    void setEditor(AEffEditor* editor);
    void programsAreChunks(bool state = true);

    // ---- services ------------------------------------------------------------------
    float getSampleRate() const { return m_sampleRate; }
    VstInt32 getBlockSize() const { return m_blockSize; }
    AEffEditor* getEditor() const { return m_editor; }
    audioMasterCallback getAudioMaster() const { return m_audioMaster; }
    VstInt32 getNumPrograms() const { return m_numPrograms; }
    VstInt32 getNumParams() const { return m_numParams; }
    VstInt32 getNumOutputs() const { return m_cEffect.numOutputs; }
    VstInt32 getNumInputs() const { return m_cEffect.numInputs; }
    /// Tells the host a parameter changed (normalised value); any thread.
    virtual void setParameterAutomated(VstInt32 index, float value);
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0) const;

protected:
    void setFlag(VstInt32 flag, bool state);

    audioMasterCallback m_audioMaster;
    AEffEditor* m_editor = nullptr;  // owned
    float m_sampleRate = 44100.0f;
    VstInt32 m_blockSize = 1024;
    VstInt32 m_numPrograms;
    VstInt32 m_numParams;
    std::atomic<VstInt32> m_curProgram{0};  // read by the audio thread without a lock
    AEffect m_cEffect;

private:
    static VstIntPtr dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index,
                                         VstIntPtr value, void* ptr, float opt);
    static float getParameterClass(AEffect* e, VstInt32 index);
    static void setParameterClass(AEffect* e, VstInt32 index, float value);
    static void processClass(AEffect* e, float** inputs, float** outputs, VstInt32 frames);
    static void processReplacingClass(AEffect* e, float** inputs, float** outputs,
                                      VstInt32 frames);
};

/// Defined once per plug-in module: constructs the module's effect.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster);
