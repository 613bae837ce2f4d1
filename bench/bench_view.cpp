// Costs of the effect's own editor with the default skin, through the built module's entry
// point as a host opens it, on this machine's GL (llvmpipe under a private Xvfb):
// effEditOpen to the first frame (the layout script's createUI, textures, fonts, shaders),
// against a bare GL context's first frame measured in the same run (target: under 250 ms);
// and this process's CPU while the editor is open and the host idles it, constant redraw
// off, against the same idling with the editor closed (target: nothing measurable).
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "EditorStage.h"
#include "adaptor/Preferences.h"
#include "support/EditorFrames.h"
#include "support/TestSupport.h"

namespace {

using namespace benchstage;

// The default layout's window (resources/gui.lua.in).
constexpr int kWidth = 880;
constexpr int kHeight = 430;
// Hosts call effEditIdle some 30 to 60 times a second.
constexpr auto kIdleInterval = std::chrono::milliseconds(20);
constexpr auto kIdleWatch = std::chrono::seconds(3);

Stage& TheStage() {
    static Stage stage(testsupport::SoravelModulePath(), kWidth, kHeight);
    return stage;
}

void BM_ViewOpenToFirstFrame(benchmark::State& state) { OpenToFirstFrame(state, TheStage()); }
BENCHMARK(BM_ViewOpenToFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

struct IdleCost {
    double cpuPercent = 0;
    double framesPerSecond = 0;
};

// A host's interface thread for a while: effEditIdle on its beat (without an editor, only the
// beat).
IdleCost IdleFor(Stage& stage, const Instance* editor, Clock::duration watch = kIdleWatch) {
    const Window window = stage.Editor();
    const long framesBefore = editor ? testsupport::FramesOf(stage.display, window).finished : 0;
    const double cpuBefore = ProcessCpuSeconds();
    const auto start = Clock::now();
    while (Clock::now() - start < watch) {
        if (editor) editor->Idle();
        std::this_thread::sleep_for(kIdleInterval);
    }
    const double wall = Seconds(Clock::now() - start);
    IdleCost cost;
    cost.cpuPercent = 100 * (ProcessCpuSeconds() - cpuBefore) / wall;
    if (editor)
        cost.framesPerSecond =
            double(testsupport::FramesOf(stage.display, window).finished - framesBefore) / wall;
    return cost;
}

void BM_ViewOpenAndIdle(benchmark::State& state) {
    Stage& stage = TheStage();
    if (!stage.error.empty()) {
        state.SkipWithError(stage.error.c_str());
        return;
    }
    SetPrefInt(kPrefEnableConstantRedraw, 0);
    double open = 0, closed = 0, frames = 0;
    for (auto _ : state) {
        {
            Instance idle(stage);
            closed += IdleFor(stage, nullptr).cpuPercent;
        }
        Instance instance(stage);
        if (!instance.Open() || !stage.WaitForFrames(stage.Editor(), 1)) {
            state.SkipWithError("the editor drew no frame");
            return;
        }
        // The frames of the open itself (the expose, the first values delivered) are past.
        IdleFor(stage, &instance, std::chrono::milliseconds(500));
        const IdleCost cost = IdleFor(stage, &instance);
        open += cost.cpuPercent;
        frames += cost.framesPerSecond;
    }
    const double n = double(state.iterations());
    state.counters["cpu_percent_open"] = open / n;
    state.counters["cpu_percent_closed"] = closed / n;
    state.counters["frames_per_s"] = frames / n;
}
BENCHMARK(BM_ViewOpenAndIdle)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
