// Costs of the editor's drawing on this machine's GL (llvmpipe under a private Xvfb), through
// the fixture module's entry point as a host opens it: effEditOpen to the first frame, against
// a bare GL context's first frame measured in the same run; frames per second and CPU time per
// frame with constant redraw on; frames and CPU while idle with it off.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "EditorStage.h"
#include "adaptor/Preferences.h"
#include "host/PluginLoader.h"
#include "support/EditorFrames.h"
#include "support/TestSupport.h"
#include "support/XvfbServer.h"

namespace {

using namespace benchstage;

Stage& TheStage() {
    static Stage stage("GuiTestEffect");
    return stage;
}

void BM_EditOpenToFirstFrame(benchmark::State& state) { OpenToFirstFrame(state, TheStage()); }
BENCHMARK(BM_EditOpenToFirstFrame)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Over a few seconds of an open editor: frames drawn, CPU of this process and of the server.
void Watch(benchmark::State& state, bool constantRedraw) {
    Stage& stage = TheStage();
    if (!stage.error.empty()) {
        state.SkipWithError(stage.error.c_str());
        return;
    }
    SetPrefInt(kPrefEnableConstantRedraw, constantRedraw ? 1 : 0);
    Instance editor(stage);
    const bool opened = editor.Open();
    const Window window = stage.Editor();
    if (!opened || !stage.WaitForFrames(window, 1)) {
        state.SkipWithError("the editor drew no frame");
        return;
    }
    editor.Idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the expose's frame is past
    FrameCost total;
    for (auto _ : state) {
        const FrameCost cost = benchstage::Watch(stage, window, std::chrono::seconds(3));
        total.framesPerSecond += cost.framesPerSecond;
        total.cpuPercent += cost.cpuPercent;
        total.serverCpuPercent += cost.serverCpuPercent;
        total.cpuMsPerFrame += cost.cpuMsPerFrame;
        total.serverMsPerFrame += cost.serverMsPerFrame;
    }
    const double n = double(state.iterations());
    state.counters["frames_per_s"] = total.framesPerSecond / n;
    state.counters["cpu_percent"] = total.cpuPercent / n;
    state.counters["server_cpu_percent"] = total.serverCpuPercent / n;
    if (total.cpuMsPerFrame > 0) {
        state.counters["cpu_ms_per_frame"] = total.cpuMsPerFrame / n;
        state.counters["server_ms_per_frame"] = total.serverMsPerFrame / n;
    }
}

void BM_ConstantRedraw(benchmark::State& state) { Watch(state, true); }
// The count is fixed because the library otherwise goes by the CPU time of a thread that mostly
// sleeps, and would ask for very many three-second rounds.
BENCHMARK(BM_ConstantRedraw)->Iterations(2)->Unit(benchmark::kSecond);

void BM_IdleWithoutConstantRedraw(benchmark::State& state) { Watch(state, false); }
BENCHMARK(BM_IdleWithoutConstantRedraw)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
