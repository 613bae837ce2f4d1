// One instance of a plug-in kept processing in real time, as a host does during playback:
// what `soravel-host run` and `soravel-host edit` share. The input and the command line's
// program and parameter settings come first, then the module is loaded and started, then
// blocks are processed on the real-time pace until a descriptor says stop; at the end the
// module is unloaded and every thread it started must have ended.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/AudioFile.h"
#include "host/BlockClock.h"
#include "host/BlockProcessor.h"
#include "host/CommandLine.h"
#include "host/LoopingInput.h"
#include "host/MidiPlayback.h"
#include "host/PluginLoader.h"
#include "host/PluginSettings.h"

namespace host {

struct LiveSettings {
    std::string pluginPath;
    std::optional<std::string> input;
    PluginSettings plugin;
    std::optional<double> rate;
    int blockSize = 512;

    /// The options every live command takes: --program, --set, --set-normalized, --rate,
    /// --block.
    static std::vector<OptionDefinition> Options();
    /// PLUGIN.so [INPUT] and those options; throws UsageError.
    static LiveSettings FromCommandLine(const CommandLine& line);
    /// The lines of the usage text that describe them.
    static const char* Usage();
};

struct LiveResult {
    int64_t frames = 0;
    bool stopped = false;  // the stop descriptor became readable
    std::string failure;
};

class LiveSession {
public:
    explicit LiveSession(LiveSettings settings);
    ~LiveSession();
    LiveSession(const LiveSession&) = delete;
    LiveSession& operator=(const LiveSession&) = delete;

    /// Opens the input file (if any) and checks its rate against --rate.
    bool openInput(std::string& error);
    /// The rate everything runs at, known once the input is open.
    int rate() const { return int(m_input.sampleRate()); }
    /// Loads, instantiates and starts the plug-in, applies the settings and prints the
    /// plug-in, input, program, set and processing rows.
    bool load(std::string& error);
    const Plugin& plugin() const { return *m_plugin; }
    /// The module's dlopen handle, once loaded.
    void* moduleHandle() const { return m_module ? m_module->handle() : nullptr; }

    /// Processes blocks in real time until `stopFd` is readable or something fails; the
    /// MIDI playback and the recorder are optional. Any thread; effStartProcess and
    /// effStopProcess bracket it.
    LiveResult process(int stopFd, MidiPlayback* midi = nullptr,
                       AudioFileWriter* recorder = nullptr);
    /// The ran and peak rows, and a warning about non-finite output.
    void printSummary(const LiveResult& result) const;
    /// effClose and dlclose; false (and `error`) when threads of the plug-in outlive it.
    bool unload(std::string& error);

private:
    LiveSettings m_settings;
    LoopingInput m_input;
    std::map<int, std::string> m_threadsBefore;
    std::unique_ptr<PluginModule> m_module;
    std::unique_ptr<Plugin> m_plugin;
    std::unique_ptr<BlockProcessor> m_buffers;
    std::unique_ptr<BlockClock> m_clock;
};

}  // namespace host
