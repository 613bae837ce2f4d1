/*
 * Opens a plug-in library, finds its entry point, checks the effect record that it returns and
 * drives that effect through its dispatcher. The plug-in calls back into StandardHostCallback,
 * which answers from a process-wide sample rate and block size and counts what it is told in a
 * shared log. The library holds the effect's code, so a PluginModule must outlive each Plugin made
 * from it.
 */
#include "host/PluginLoader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {
// The callback does not look at which effect is asking, so one pair of values serves the whole
// process and the plug-in started last decides them. They are atomic because a plug-in may ask
// from another thread.
std::atomic<float> g_sampleRate{44100.0f};
std::atomic<VstInt32> g_blockSize{1024};
}  // namespace

HostCallbackLog& CallbackLog() {
    // Built on first use and kept until the process ends, so the counts add up over all plug-ins
    // that use the standard callback.
    static HostCallbackLog log;
    return log;
}

void SetHostSampleRate(float rate) { g_sampleRate = rate; }
void SetHostBlockSize(VstInt32 frames) { g_blockSize = frames; }

// A plug-in may call this from inside its entry point, before the host has an effect to speak of.
// That is why no answer here depends on the effect argument.
VstIntPtr StandardHostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                               void* ptr, float opt) {
    HostCallbackLog& log = CallbackLog();
    switch (opcode) {
        case audioMasterAutomate:
            log.automateCalls++;
            log.lastAutomateIndex = index;
            log.lastAutomateValue = opt;
            return 0;
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterCurrentId:
            return 0;
        case audioMasterWantMidi:
            log.wantMidiCalls++;
            return 1;
        case audioMasterGetSampleRate:
            // The answer travels as an integer, so a fractional rate loses its fraction here;
            // effSetSampleRate carries the exact float.
            return VstIntPtr(g_sampleRate.load());
        case audioMasterGetBlockSize:
            return g_blockSize.load();
        case audioMasterUpdateDisplay:
            log.updateDisplayCalls++;
            return 1;
        case audioMasterBeginEdit:
            log.beginEditCalls++;
            return 1;
        case audioMasterEndEdit:
            log.endEditCalls++;
            return 1;
        case audioMasterGetVendorString:
            // The request brings no buffer size, so the texts copied here must stay within the 64
            // characters VST 2.4 sets for vendor and product strings.
            if (ptr) std::strcpy(static_cast<char*>(ptr), "Soravel developers");
            return 1;
        case audioMasterGetProductString:
            if (ptr) std::strcpy(static_cast<char*>(ptr), "soravel-host");
            return 1;
        case audioMasterGetVendorVersion:
            return 1;
        case audioMasterCanDo:
            // In VST 2.4 a 0 means "don't know", while -1 would be a definite no.
            return 0;
        default:
            (void)value;
            return 0;
    }
}

// Each early return leaves m_entry null and m_error filled, which is how isLoaded() and error()
// stay in step.
PluginModule::PluginModule(const std::string& path)
    // dlopen searches the library path for a bare file name; a user means the file here.
    : m_path(path.find('/') == std::string::npos ? "./" + path : path) {
    struct stat st;
    // Asking for the file first gives a plain reason such as "No such file or directory" instead
    // of the loader's longer message.
    if (stat(m_path.c_str(), &st) != 0) {
        m_error = "cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        m_error = path + " is not a file";
        return;
    }
    // RTLD_NOW makes an unresolved function fail here rather than in the middle of processing.
    // RTLD_LOCAL keeps the module's symbols from satisfying those of modules loaded later.
    m_handle = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* e = dlerror();
        m_error = path + " is not a loadable module (" + (e ? e : "dlopen failed") + ")";
        return;
    }
    void* sym = dlsym(m_handle, "VSTPluginMain");
    if (!sym) sym = dlsym(m_handle, "main");
    if (!sym) {
        m_error = path + " has no VST entry point (neither VSTPluginMain nor main)";
        return;
    }
    m_entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(sym);
}

PluginModule::~PluginModule() {
    if (m_handle) dlclose(m_handle);
}

AEffect* PluginModule::instantiate(audioMasterCallback callback) const {
    if (!isLoaded()) return nullptr;
    AEffect* e = m_entry(callback ? callback : StandardHostCallback);
    if (!e) {
        m_error = "the entry point of " + m_path + " returned no effect";
        return nullptr;
    }
    // Other programs and libraries can export a "main" too, so the record counts as an effect only
    // if it carries the magic number.
    if (e->magic != kEffectMagic) {
        m_error = "the entry point of " + m_path + " returned a record without the VST magic";
        return nullptr;
    }
    return e;
}

VstIntPtr Plugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                           float opt) const {
    return m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt);
}

// The rate and block size are stored before effOpen because the plug-in may ask for them while
// opening. Both are then sent explicitly, the rate in the float argument and the size in the value
// argument. Mains go on last, when the plug-in knows both figures.
void Plugin::start(float sampleRate, VstInt32 blockSize) {
    SetHostSampleRate(sampleRate);
    SetHostBlockSize(blockSize);
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    dispatch(effSetBlockSize, 0, blockSize);
    resume();
}

// Mains go off before effClose, as the plug-in frees itself in that call. Clearing the pointer
// makes a second call harmless, such as the destructor's after an explicit close; the other
// methods need a live effect.
void Plugin::close() {
    if (!m_effect) return;
    dispatch(effMainsChanged, 0, 0);
    dispatch(effClose);
    m_effect = nullptr;
}

// The buffer starts as zeros, so an opcode the plug-in ignores reads as an empty string. The
// strnlen bound covers a reply that fills all the bytes without a terminator.
std::string Plugin::text(VstInt32 opcode, VstInt32 index, int bufferSize) const {
    std::string buffer(size_t(bufferSize), '\0');
    dispatch(opcode, index, 0, buffer.data());
    buffer.resize(strnlen(buffer.data(), buffer.size()));
    return buffer;
}

std::string Plugin::effectName() const { return text(effGetEffectName, 0); }
std::string Plugin::vendor() const { return text(effGetVendorString, 0); }
std::string Plugin::product() const { return text(effGetProductString, 0); }
std::string Plugin::parameterName(int index) const { return text(effGetParamName, index); }
std::string Plugin::parameterLabel(int index) const { return text(effGetParamLabel, index); }
std::string Plugin::parameterDisplay(int index) const { return text(effGetParamDisplay, index); }
std::string Plugin::programName() const { return text(effGetProgramName, 0); }

// A zero result lets the caller tell an unanswered request from a program whose name is empty.
std::string Plugin::programNameIndexed(int index, bool* ok) const {
    std::string buffer(256, '\0');
    VstIntPtr r = dispatch(effGetProgramNameIndexed, index, 0, buffer.data());
    if (ok) *ok = r != 0;
    buffer.resize(strnlen(buffer.data(), buffer.size()));
    return buffer;
}

// The list is a header followed by pointers into `events`, which is sized up front so that its
// elements never move. Both buffers end with this call, so the plug-in has to copy what it wants
// to keep. All messages share the same frame offset.
VstIntPtr Plugin::sendMidi(const std::vector<std::array<uint8_t, 3>>& messages,
                           int deltaFrames) const {
    std::vector<VstMidiEvent> events(messages.size());
    std::vector<char> list(sizeof(VstEvents) + messages.size() * sizeof(VstEvent*));
    auto* header = reinterpret_cast<VstEvents*>(list.data());
    header->numEvents = VstInt32(messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        VstMidiEvent& e = events[i];
        std::memset(&e, 0, sizeof(e));
        e.type = kVstMidiType;
        e.byteSize = sizeof(VstMidiEvent);
        e.deltaFrames = deltaFrames;
        for (int b = 0; b < 3; ++b) e.midiData[b] = char(messages[i][size_t(b)]);
        header->events[i] = reinterpret_cast<VstEvent*>(&e);
    }
    return dispatch(effProcessEvents, 0, 0, header);
}

// The lowest matching index wins. "Feedback Amount Left" finds a parameter shown as "Feedback
// Amount", which is exactly 15 characters; a shorter shown name must match in full.
int Plugin::findParameter(const std::string& name) const {
    for (int i = 0; i < m_effect->numParams; ++i) {
        const std::string shown = parameterName(i);
        if (shown == name) return i;
        // Hosts see names cut to 15 characters; accept the full name too.
        if (shown.size() == kVstMaxParamNameChars && name.compare(0, shown.size(), shown) == 0)
            return i;
    }
    return -1;
}

int Plugin::findProgram(const std::string& name) const {
    for (int i = 0; i < m_effect->numPrograms; ++i)
        if (programNameIndexed(i) == name) return i;
    return -1;
}

}  // namespace host
