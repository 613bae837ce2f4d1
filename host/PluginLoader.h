// Loads a VST 2.4 module the way Linux hosts do (dlopen, VSTPluginMain or main) and
// answers the host callback. Shared by soravel-host and the integration tests.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vst/AEffect.h"

namespace host {

/// What the host callback has seen; counters are updated from any thread.
struct HostCallbackLog {
    std::atomic<int> automateCalls{0};
    std::atomic<int> lastAutomateIndex{-1};
    std::atomic<float> lastAutomateValue{0};
    std::atomic<int> updateDisplayCalls{0};
    std::atomic<int> beginEditCalls{0};
    std::atomic<int> endEditCalls{0};
    std::atomic<int> wantMidiCalls{0};
};

class PluginModule {
public:
    /// Opens the module; on failure error() says why and isLoaded() is false. A path
    /// without a folder names a file in the working folder, not one on the library path.
    explicit PluginModule(const std::string& path);
    ~PluginModule();  // dlclose
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    bool isLoaded() const { return m_handle != nullptr && m_entry != nullptr; }
    const std::string& error() const { return m_error; }
    /// Calls the entry point with the given (or the standard) host callback; when it gives
    /// no usable effect the answer is null and error() says why.
    AEffect* instantiate(audioMasterCallback callback = nullptr) const;
    void* handle() const { return m_handle; }

private:
    void* m_handle = nullptr;
    AEffect* (*m_entry)(audioMasterCallback) = nullptr;
    std::string m_path;
    mutable std::string m_error;
};

/// The standard host callback: version 2400, sample rate, block size, and the log below.
VstIntPtr StandardHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                               VstIntPtr value, void* ptr, float opt);
HostCallbackLog& CallbackLog();
void SetHostSampleRate(float rate);
void SetHostBlockSize(VstInt32 frames);

/// An instantiated effect with convenience wrappers around its dispatcher.
class Plugin {
public:
    explicit Plugin(AEffect* effect) : m_effect(effect) {}
    ~Plugin() { close(); }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    AEffect* effect() const { return m_effect; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0) const;
    /// effOpen, sample rate, block size, mains on.
    void start(float sampleRate, VstInt32 blockSize);
    void suspend() const { dispatch(effMainsChanged, 0, 0); }
    void resume() const { dispatch(effMainsChanged, 0, 1); }
    /// effClose (the plug-in deletes itself).
    void close();

    std::string effectName() const;
    std::string vendor() const;
    std::string product() const;
    std::string parameterName(int index) const;
    std::string parameterLabel(int index) const;
    std::string parameterDisplay(int index) const;
    std::string programName() const;
    std::string programNameIndexed(int index, bool* ok = nullptr) const;
    float getParameter(int index) const { return m_effect->getParameter(m_effect, index); }
    void setParameter(int index, float v) const { m_effect->setParameter(m_effect, index, v); }
    void setProgram(int index) const { dispatch(effSetProgram, 0, index); }
    int program() const { return int(dispatch(effGetProgram)); }
    void process(float** in, float** out, int frames) const {
        m_effect->processReplacing(m_effect, in, out, frames);
    }
    /// Sends raw 3-byte MIDI messages as one VstEvents list.
    VstIntPtr sendMidi(const std::vector<std::array<uint8_t, 3>>& messages,
                       int deltaFrames = 0) const;
    /// Finds a parameter by its (host-truncated) name or a program by name; -1 if none.
    int findParameter(const std::string& name) const;
    int findProgram(const std::string& name) const;

private:
    std::string text(VstInt32 opcode, VstInt32 index, int bufferSize = 256) const;
    AEffect* m_effect;
};

/// Hosts bracket a run of processing calls with effStartProcess and effStopProcess; some
/// plug-ins reset state in them.
class ProcessingRun {
public:
    explicit ProcessingRun(const Plugin& plugin) : m_plugin(plugin) {
        plugin.dispatch(effStartProcess);
    }
    ~ProcessingRun() { m_plugin.dispatch(effStopProcess); }
    ProcessingRun(const ProcessingRun&) = delete;
    ProcessingRun& operator=(const ProcessingRun&) = delete;

private:
    const Plugin& m_plugin;
};

}  // namespace host
