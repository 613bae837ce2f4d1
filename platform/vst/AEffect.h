// The VST 2.4 binary interface as 64-bit Linux hosts see it: the plug-in record,
// the dispatcher and host-callback opcodes, events and the editor rectangle.
#pragma once

#include <cstdint>

// Both sides of the plug-in boundary are fixed here as plain data and function pointers, so a host
// and a plug-in built by different compilers can work together. The host calls through the
// pointers in one AEffect record, and the plug-in calls back through a single audioMasterCallback.
// Both directions share one generic signature, in which the opcode decides what index, value, ptr
// and opt mean and how the result is read. Event lists, key codes and the editor rectangle give a
// shape to some of what those arguments carry. Numbers, field order and sizes are a contract with
// binaries already built, so none may be changed or reordered.
struct AEffect;

using VstIntPtr = intptr_t;
using VstInt32 = int32_t;
using audioMasterCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                          VstIntPtr value, void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                            VstIntPtr value, void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs,
                                    VstInt32 frames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                          VstInt32 frames);
using AEffectSetParameterProc = void (*)(AEffect* effect, VstInt32 index, float value);
using AEffectGetParameterProc = float (*)(AEffect* effect, VstInt32 index);

// Packs four characters into one integer, first character in the top byte: "VstP" gives
// 0x56737450. The array type with five elements accepts exactly four characters plus the
// terminator. Going through uint8_t keeps a character above 127 from sign-extending over the bytes
// beside it.
constexpr VstInt32 FourCC(const char (&c)[5]) {
    return (VstInt32(uint8_t(c[0])) << 24) | (VstInt32(uint8_t(c[1])) << 16) |
           (VstInt32(uint8_t(c[2])) << 8) | VstInt32(uint8_t(c[3]));
}

constexpr VstInt32 kEffectMagic = FourCC("VstP");
constexpr VstInt32 kVstVersion = 2400;

// The record the host holds; field order and sizes are the ABI.
struct AEffect {
    VstInt32 magic;
    // Each call gets the record itself as its first argument, and the plug-in finds its C++ object
    // again through the object field.
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;  // the old accumulating call; unused by 2.4 hosts
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    // Tells the host how many channel pointers the inputs array of a process call holds;
    // numOutputs does the same for outputs.
    VstInt32 numInputs;
    VstInt32 numOutputs;
    // A sum of VstAEffectFlags bits: an editor, replacing processing and a synth together give 1 +
    // 16 + 256 = 273.
    VstInt32 flags;
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    // Latency in sample frames, which a host can use to line this plug-in up with other tracks.
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    void* object;  // the AudioEffect behind this record
    void* user;
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    // Fills the record from offset 136 to 192 bytes. A new field would have to be taken out of
    // this space, not added after it.
    char future[56];
};

enum VstAEffectFlags : VstInt32 {
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Dispatcher opcodes (host → plug-in).
enum AEffectOpcodes : VstInt32 {
    // Only this first value is written out and the rest count up from it, so inserting, removing
    // or moving a name shifts every opcode below it. For instance effEditGetRect is 13,
    // effProcessEvents 25 and effCanDo 51.
    effOpen = 0,
    effClose,
    effSetProgram,
    effGetProgram,
    effSetProgramName,
    effGetProgramName,
    effGetParamLabel,
    effGetParamDisplay,
    effGetParamName,
    effGetVu,
    effSetSampleRate,
    effSetBlockSize,
    effMainsChanged,
    effEditGetRect,
    effEditOpen,
    effEditClose,
    effEditDraw,
    effEditMouse,
    effEditKey,
    effEditIdle,
    effEditTop,
    effEditSleep,
    effIdentify,
    effGetChunk,
    effSetChunk,
    effProcessEvents,
    effCanBeAutomated,
    effString2Parameter,
    effGetNumProgramCategories,
    effGetProgramNameIndexed,
    effCopyProgram,
    effConnectInput,
    effConnectOutput,
    effGetInputProperties,
    effGetOutputProperties,
    effGetPlugCategory,
    effGetCurrentPosition,
    effGetDestinationBuffer,
    effOfflineNotify,
    effOfflinePrepare,
    effOfflineRun,
    effProcessVarIo,
    effSetSpeakerArrangement,
    effSetBlockSizeAndSampleRate,
    effSetBypass,
    effGetEffectName,
    effGetErrorText,
    effGetVendorString,
    effGetProductString,
    effGetVendorVersion,
    effVendorSpecific,
    effCanDo,
    effGetTailSize,
    effIdle,
    effGetIcon,
    effSetViewPosition,
    effGetParameterProperties,
    effKeysRequired,
    effGetVstVersion,
    effEditKeyDown,
    effEditKeyUp,
    effSetEditKnobMode,
    effGetMidiProgramName,
    effGetCurrentMidiProgram,
    effGetMidiProgramCategory,
    effHasMidiProgramsChanged,
    effGetMidiKeyName,
    effBeginSetProgram,
    effEndSetProgram,
    effGetSpeakerArrangement,
    effShellGetNextPlugin,
    effStartProcess,
    effStopProcess,
    effSetTotalSampleToProcess,
    effSetPanLaw,
    effBeginLoadBank,
    effBeginLoadProgram,
    effSetProcessPrecision,
    effGetNumMidiInputChannels,
    effGetNumMidiOutputChannels,
};

// Host-callback opcodes (plug-in → host).
enum AudioMasterOpcodes : VstInt32 {
    // These numbers have gaps, such as 4 and 5 or 9 to 12, which is why each one is written out
    // instead of counted.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

enum VstPlugCategory : VstInt32 {
    kPlugCategUnknown = 0,
    kPlugCategEffect,
    kPlugCategSynth,
};

constexpr VstInt32 kVstMidiType = 1;
constexpr VstInt32 kVstSysExType = 6;

// The common shape of an event. All three event structs begin with the same four fields, so a
// reader checks type first and only then casts the pointer to the MIDI or the sysex struct.
struct VstEvent {
    VstInt32 type;
    VstInt32 byteSize;
    // Position of the event inside the current block, in sample frames from its start.
    VstInt32 deltaFrames;
    VstInt32 flags;
    char data[16];
};

struct VstMidiEvent {
    VstInt32 type;  // kVstMidiType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    // The raw MIDI message, status byte first. char may be signed, so mask or cast before
    // comparing: a note-on status of 0x90 can read as -112.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

struct VstMidiSysexEvent {
    VstInt32 type;  // kVstSysExType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    // Length of the data behind sysexDump, which is stored outside the event and may contain zero
    // bytes, so it can't be measured as a string.
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    char* sysexDump;
    VstIntPtr resvd2;
};

// A host passes numEvents pointers; the array is declared with two, as hosts lay it out.
struct VstEvents {
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
};

// Edges rather than a size: width is right - left and height is bottom - top. The host receives a
// pointer to it through getRect, so the rectangle must outlive that call.
struct ERect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// A key the host hands the editor with effEditKeyDown / effEditKeyUp: index the character,
// value the virtual key, opt the modifier bits.
struct VstKeyCode {
    VstInt32 character;
    unsigned char virt;      // VstVirtualKey, 0 for a plain character
    unsigned char modifier;  // VstModifierKey bits
};

// The virtual keys a numeric entry cares about, by their ABI numbers.
enum VstVirtualKey : unsigned char {
    VKEY_BACK = 1,
    VKEY_RETURN = 4,
    VKEY_ENTER = 19,
    // The keypad digits are consecutive, so a digit is virt - VKEY_NUMPAD0: 29 gives 5.
    VKEY_NUMPAD0 = 24,
    VKEY_NUMPAD9 = 33,
    VKEY_SUBTRACT = 37,
    VKEY_DECIMAL = 38,
};

// Text limits of the strings written into host buffers (characters, terminator excluded).
constexpr int kVstMaxParamNameChars = 15;
// With its terminator a label takes up to 8 bytes of the host's buffer; raising a limit here makes
// HostStringOut write further into memory the host owns.
constexpr int kVstMaxLabelChars = 7;
constexpr int kVstMaxDisplayChars = 23;
constexpr int kVstMaxProgNameChars = 23;
constexpr int kVstMaxEffectNameChars = 31;
constexpr int kVstMaxProductChars = 31;
constexpr int kVstMaxVendorChars = 63;

// The fields alone don't add up to this: on 64-bit, 4 bytes of padding follow magic and 4 more
// follow flags, to align the 8-byte fields after them.
static_assert(sizeof(AEffect) == 192, "AEffect must match the 64-bit VST 2.4 layout");
static_assert(sizeof(VstMidiEvent) == 32, "VstMidiEvent must match the VST 2.4 layout");
static_assert(sizeof(VstEvents) == 32, "VstEvents header must match the VST 2.4 layout");
