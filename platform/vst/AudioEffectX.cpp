/*
 * Unpacks the host's generic opcode arguments for the VST 2.x calls and passes them to typed
 * virtual methods, turning their answers back into integers. Text answers go through
 * HostStringOut, which bounds what reaches the host's buffer. Key and knob-mode calls go to the
 * editor if there is one. Opcodes not listed in the switch fall through to
 * AudioEffect::dispatcher.
 */
#include "platform/vst/AudioEffectX.h"

#include "platform/vst/AEffEditor.h"
#include "platform/vst/HostStrings.h"

void AudioEffectX::isSynth(bool state) { setFlag(effFlagsIsSynth, state); }

// Independent of the answer to effGetTailSize, which comes from getGetTailSize.
void AudioEffectX::noTail(bool state) { setFlag(effFlagsNoSoundInStop, state); }

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
    switch (opcode) {
        case effProcessEvents:
            return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
        case effCanBeAutomated:
            return canParameterBeAutomated(index) ? 1 : 0;
        case effGetProgramNameIndexed:
            // HostStringOut writes at least a terminator, even when the virtual reports failure,
            // so a null buffer has to be turned away first.
            if (!ptr) return 0;
            return HostStringOut(ptr, kVstMaxProgNameChars).fillIf([&](char* t) {
                // The arguments swap roles here: value carries the category and index the program.
                return getProgramNameIndexed(VstInt32(value), index, t);
            });
        case effGetPlugCategory:
            return getPlugCategory();
        case effGetEffectName:
            if (!ptr) return 0;
            return HostStringOut(ptr, kVstMaxEffectNameChars).fillIf([&](char* t) {
                return getEffectName(t);
            });
        case effGetVendorString:
            if (!ptr) return 0;
            return HostStringOut(ptr, kVstMaxVendorChars).fillIf([&](char* t) {
                return getVendorString(t);
            });
        case effGetProductString:
            if (!ptr) return 0;
            return HostStringOut(ptr, kVstMaxProductChars).fillIf([&](char* t) {
                return getProductString(t);
            });
        case effGetVendorVersion:
            return getVendorVersion();
        case effCanDo:
            if (!ptr) return 0;
            {
                // canDo takes a writable char*, so it gets a local copy, cut at 255 characters,
                // that is gone once the call returns.
                HostStringIn text(ptr);
                return canDo(text.text());
            }
        case effGetTailSize:
            return getGetTailSize();
        case effGetVstVersion:
            return getVstVersion();
        case effStartProcess:
            return startProcess();
        case effStopProcess:
            return stopProcess();
        case effGetNumMidiInputChannels:
            return getNumMidiInputChannels();
        case effSetEditKnobMode:
            return m_editor && m_editor->setKnobMode(VstInt32(value)) ? 1 : 0;
        case effEditKeyDown: {
            // The modifier bits arrive as a float in opt. The casts are required, since brace
            // initialisation rejects narrowing conversions.
            VstKeyCode key{index, static_cast<unsigned char>(value), static_cast<unsigned char>(opt)};
            return m_editor && m_editor->onKeyDown(key) ? 1 : 0;
        }
        case effSetBlockSizeAndSampleRate:
            // One call carries two settings, the rate in opt and the block size in value. Each is
            // replayed as its own opcode on the base class, rate first, and only the block size's
            // result is returned.
            AudioEffect::dispatcher(effSetSampleRate, 0, 0, nullptr, opt);
            return AudioEffect::dispatcher(effSetBlockSize, 0, value, nullptr, 0);
        default:
            return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}
