// Costs of the editor's drawing on this machine's GL (llvmpipe under a private Xvfb), through
// the fixture module's entry point as a host opens it: effEditOpen to the first frame, against
// a bare GL context's first frame measured in the same run; frames per second and CPU time per
// frame with constant redraw on; frames and CPU while idle with it off.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "EditorStage.h"
#include "adaptor/Preferences.h"
#include "host/PluginLoader.h"
#include "platform/glx/GLContext.h"
#include "platform/glx/GLPixelFormat.h"
#include "platform/x11/X11Connection.h"
#include "support/EditorFrames.h"
#include "support/TestSupport.h"
#include "support/XvfbServer.h"

namespace {

using namespace benchstage;

Stage& TheStage() {
    static Stage stage("GuiTestEffect");
    return stage;
}

// A GL context's first frame, alone: its own connection, a window of the same visual, the
// context made current, cleared and swapped.
double BareContextFirstFrame(Stage& stage) {
    const auto start = Clock::now();
    Wz::X11Connection connection;
    Display* d = connection.Get();
    const int screen = DefaultScreen(d);
    const auto format = Wz::GLPixelFormat::ChooseForWindow(d, screen);
    XVisualInfo wanted{};
    wanted.visualid = format->visual.visualId;
    int count = 0;
    XVisualInfo* info = XGetVisualInfo(d, VisualIDMask, &wanted, &count);
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(d, RootWindow(d, screen), info->visual, AllocNone);
    const Window window = XCreateWindow(d, stage.parent, 0, 0, 400, 300, 0, info->depth, InputOutput,
                                        info->visual, CWColormap, &attributes);
    XFree(info);
    XMapWindow(d, window);
    const auto pixelFormat = Wz::GLPixelFormat::Find(d, screen, format->configId);
    double seconds = 0;
    {
        auto context = Wz::GLContext::Create(d, *pixelFormat);
        context->MakeCurrent(window);
        glClear(GL_COLOR_BUFFER_BIT);
        context->SwapBuffers(window);
        XSync(d, False);
        seconds = Seconds(Clock::now() - start);
    }
    XDestroyWindow(d, window);
    XFreeColormap(d, attributes.colormap);
    XSync(d, False);
    return seconds;
}

void BM_EditOpenToFirstFrame(benchmark::State& state) {
    Stage& stage = TheStage();
    if (!stage.error.empty()) {
        state.SkipWithError(stage.error.c_str());
        return;
    }
    SetPrefInt(kPrefEnableConstantRedraw, 0);
    BareContextFirstFrame(stage);  // the driver's first load is not what an open costs
    double bare = 0, open = 0, call = 0;
    for (auto _ : state) {
        bare += BareContextFirstFrame(stage);
        Instance instance(stage);
        const auto start = Clock::now();
        const bool opened = instance.Open();
        call += Seconds(Clock::now() - start);
        if (!opened || !stage.WaitForFrames(stage.Editor(), 1)) {
            state.SkipWithError("the editor drew no frame");
            return;
        }
        const double seconds = Seconds(Clock::now() - start);
        open += seconds;
        state.SetIterationTime(seconds);
    }
    const double n = double(state.iterations());
    state.counters["open_ms"] = 1e3 * open / n;
    state.counters["effEditOpen_call_ms"] = 1e3 * call / n;
    state.counters["bare_context_ms"] = 1e3 * bare / n;
    state.counters["ratio"] = open / bare;
}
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
BENCHMARK(BM_ConstantRedraw)->Iterations(2)->Unit(benchmark::kSecond);

void BM_IdleWithoutConstantRedraw(benchmark::State& state) { Watch(state, false); }
BENCHMARK(BM_IdleWithoutConstantRedraw)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
