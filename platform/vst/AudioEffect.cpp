/*
 * Connects the C function pointers of the AEffect record to the virtual methods of an AudioEffect.
 * The constructor fills the record; the host then calls the static functions, which recover the
 * object with fromAeffect and pass the call on. Opcodes go through the virtual dispatcher, so a
 * subclass can answer one before the base switch sees it. Range checks on parameter indexes,
 * program numbers, rates and block sizes sit here, ahead of the virtual calls. In the other
 * direction, callHost hands the same record to the host's callback. effClose ends the object's
 * life, and the record must not be used after it.
 */
#include "platform/vst/AudioEffect.h"

#include <cmath>
#include <cstring>

#include "platform/vst/AEffEditor.h"
#include "platform/vst/HostStrings.h"

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms,
                         VstInt32 numParams)
    : m_audioMaster(audioMaster), m_numPrograms(numPrograms), m_numParams(numParams) {
    // Must come before the assignments: whatever they leave out stays zero, including the flags,
    // the delay and processDoubleReplacing.
    std::memset(&m_cEffect, 0, sizeof(m_cEffect));
    m_cEffect.magic = kEffectMagic;
    m_cEffect.dispatcher = dispatchEffectClass;
    m_cEffect.process = processClass;
    m_cEffect.setParameter = setParameterClass;
    m_cEffect.getParameter = getParameterClass;
    m_cEffect.numPrograms = numPrograms;
    m_cEffect.numParams = numParams;
    // Starting values that a concrete effect replaces through setNumInputs and setNumOutputs in
    // its constructor, before the host sees the record.
    m_cEffect.numInputs = 1;
    m_cEffect.numOutputs = 2;
    m_cEffect.ioRatio = 1.0f;
    m_cEffect.object = this;
    m_cEffect.uniqueID = FourCC("NoEf");
    m_cEffect.version = 1;
    m_cEffect.processReplacing = processReplacingClass;
}

// Runs after the concrete effect's own destructor, so the editor's destructor must not reach into
// that part of the object.
AudioEffect::~AudioEffect() { delete m_editor; }

void AudioEffect::setFlag(VstInt32 flag, bool state) {
    if (state)
        m_cEffect.flags |= flag;
    else
        m_cEffect.flags &= ~flag;
}

void AudioEffect::canProcessReplacing(bool state) { setFlag(effFlagsCanReplacing, state); }

void AudioEffect::programsAreChunks(bool state) { setFlag(effFlagsProgramChunks, state); }

// Takes ownership of the editor. The flag follows the pointer, so passing null also tells the host
// that there is no editor.
void AudioEffect::setEditor(AEffEditor* editor) {
    m_editor = editor;
    setFlag(effFlagsHasEditor, editor != nullptr);
}

// Stores the value before telling the host, so a host that reads the parameter back from inside
// the callback gets the new value.
void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

// Returns 0 without a callback, which a caller cannot tell from a host that answers 0. The
// const_cast is needed because the callback type takes a mutable record.
VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt) const {
    if (!m_audioMaster) return 0;
    return m_audioMaster(const_cast<AEffect*>(&m_cEffect), opcode, index, value, ptr, opt);
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
    const bool validParam = index >= 0 && index < m_numParams;
    switch (opcode) {
        case effOpen:
            open();
            return 0;
        case effClose:
            close();
            delete this;  // the host's last call: the record goes with the effect
            return 1;
        case effSetProgram:
            // The range is tested on the 64-bit value before narrowing; 0x100000001 would
            // otherwise turn into program 1.
            if (value >= 0 && value < m_numPrograms) setProgram(VstInt32(value));
            return 0;
        case effGetProgram:
            return getProgram();
        case effSetProgramName:
            if (ptr) {
                HostStringIn name(ptr);
                setProgramName(name.text());
            }
            return 0;
        case effGetProgramName:
            if (!ptr) return 0;
            return HostStringOut(ptr, kVstMaxProgNameChars)
                .fill([&](char* t) { getProgramName(t); });
        case effGetParamLabel:
            if (!ptr) return 0;
            return HostStringOut(ptr, kVstMaxLabelChars).fill([&](char* t) {
                // For an index out of range the zeroed scratch buffer stays empty, so the host
                // receives an empty string and still the result 1.
                if (validParam) getParameterLabel(index, t);
            });
        case effGetParamDisplay:
            if (!ptr) return 0;
            return HostStringOut(ptr, kVstMaxDisplayChars).fill([&](char* t) {
                if (validParam) getParameterDisplay(index, t);
            });
        case effGetParamName:
            if (!ptr) return 0;
            return HostStringOut(ptr, kVstMaxParamNameChars).fill([&](char* t) {
                if (validParam) getParameterName(index, t);
            });
        case effSetSampleRate:
            // NaN, infinity, zero and negative rates are ignored, and the previous rate stays in
            // force.
            if (std::isfinite(opt) && opt > 0) setSampleRate(opt);
            return 0;
        case effSetBlockSize:
            if (value > 0 && value <= kMaxBlockSize) setBlockSize(VstInt32(value));
            return 0;
        case effMainsChanged:
            if (value)
                resume();
            else
                suspend();
            return 0;
        // Clears the host's pointer first, so without an editor the host finds null along with the
        // result 0.
        case effEditGetRect:
            if (!ptr) return 0;
            *static_cast<ERect**>(ptr) = nullptr;
            return m_editor && m_editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        case effEditOpen:
            return m_editor && m_editor->open(ptr) ? 1 : 0;
        case effEditClose:
            if (m_editor) m_editor->close();
            return 0;
        case effEditIdle:
            if (m_editor) m_editor->idle();
            return 0;
        case effIdentify:
            return FourCC("NvEf");
        case effGetChunk:
            return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
        case effSetChunk:
            return ptr ? setChunk(ptr, VstInt32(value), index != 0) : 0;
        default:
            return 0;
    }
}

// The virtual call lands in the most derived dispatcher. After effClose the object is gone, so
// nothing here may use e or the object once the call returns.
VstIntPtr AudioEffect::dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index,
                                           VstIntPtr value, void* ptr, float opt) {
    if (!e || !e->object) return 0;
    return fromAeffect(e)->dispatcher(opcode, index, value, ptr, opt);
}

float AudioEffect::getParameterClass(AEffect* e, VstInt32 index) {
    AudioEffect* self = fromAeffect(e);
    if (index < 0 || index >= self->m_numParams) return 0;
    return self->getParameter(index);
}

void AudioEffect::setParameterClass(AEffect* e, VstInt32 index, float value) {
    AudioEffect* self = fromAeffect(e);
    if (index < 0 || index >= self->m_numParams) return;
    self->setParameter(index, value);
}

// Does nothing and leaves the outputs as they are, but gives the record a valid pointer for a host
// that still calls it.
void AudioEffect::processClass(AEffect*, float**, float**, VstInt32) {
    // The accumulating call of VST 1; 2.4 hosts use processReplacing only.
}

void AudioEffect::processReplacingClass(AEffect* e, float** inputs, float** outputs,
                                        VstInt32 frames) {
    // An empty block or a missing buffer array ends here, so overrides can rely on at least one
    // frame.
    if (frames <= 0 || !inputs || !outputs) return;
    fromAeffect(e)->processReplacing(inputs, outputs, frames);
}
