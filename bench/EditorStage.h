// What the editor benchmarks run on: a private Xvfb with a host window, one fixture module
// loaded through its entry point, instances of it whose editors open in that window, and the
// clocks they are measured with (this process's CPU, the X server's).
#pragma once

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

#include "host/PluginLoader.h"
#include "support/TestSupport.h"

namespace benchstage {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d);
double ProcessCpuSeconds();
/// The X server's own CPU time (user + system), from /proc.
double ServerCpuSeconds(pid_t pid);

/// The private server, a 400 × 300 host window, the fixture module of that name.
struct Stage {
    explicit Stage(const std::string& fixture);
    /// The same with the module at that path and a host window of that size.
    Stage(const std::string& modulePath, int width, int height);
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    /// The editor's window in the host window; 0 before one opened.
    Window Editor() const;
    /// Until the window shows that many finished frames; false after 10 seconds.
    bool WaitForFrames(Window editor, long frames) const;

    testsupport::IsolatedEnvironment env;
    Display* display = nullptr;
    Window parent = 0;
    std::unique_ptr<host::PluginModule> module;
    std::string error;  // why the stage cannot run, or empty
};

/// An instance of the fixture whose editor opens in the stage's window.
class Instance {
public:
    explicit Instance(Stage& stage);
    ~Instance();
    bool Open() const;
    void Idle() const;

private:
    Stage& m_stage;
    std::unique_ptr<host::Plugin> m_plugin;
};

/// What a few seconds of an open editor cost, its first frames past.
struct FrameCost {
    double framesPerSecond = 0;
    double cpuPercent = 0;        // of this process
    double serverCpuPercent = 0;  // of the X server
    double cpuMsPerFrame = 0;     // 0 when no frame came
    double serverMsPerFrame = 0;
};
FrameCost Watch(Stage& stage, Window editor, std::chrono::seconds duration);

/// A GL context's first frame, alone, in a window of the stage's: its own connection, a window
/// of the editor's visual, the context made current, cleared and swapped. The baseline of an
/// editor's open.
double BareContextFirstFrame(Stage& stage);

/// The benchmark of effEditOpen to the first frame with constant redraw off, against a bare
/// GL context's first frame in the same run: counters open_ms, effEditOpen_call_ms,
/// bare_context_ms and their ratio.
void OpenToFirstFrame(benchmark::State& state, Stage& stage);

}  // namespace benchstage
