// The frame cost of the textured renderers and the lit background on this machine's GL
// (llvmpipe under a private Xvfb): the fixture module RenderersTestEffect (19 knobs, two
// sliders, two meters, the background shader) with the default skin's images, at about 30
// frames per second with constant redraw on, with eye candy on against the plain-image
// fallback (eye candy off) measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>

#include "EditorStage.h"
#include "adaptor/Preferences.h"

namespace {

using namespace benchstage;

Stage& TheStage() {
    static Stage stage("RenderersTestEffect");
    return stage;
}

// One editor opened with eye candy as asked, watched for three seconds after its first frames.
bool Measure(Stage& stage, bool eyeCandy, FrameCost& cost) {
    SetPrefInt(kPrefEnableEyeCandy, eyeCandy ? 1 : 0);
    Instance editor(stage);
    if (!editor.Open()) return false;
    const Window window = stage.Editor();
    if (!stage.WaitForFrames(window, 5)) return false;
    editor.Idle();
    cost = Watch(stage, window, std::chrono::seconds(3));
    return cost.framesPerSecond > 0;
}

void BM_RenderersFrameCost(benchmark::State& state) {
    Stage& stage = TheStage();
    if (!stage.error.empty()) {
        state.SkipWithError(stage.error.c_str());
        return;
    }
    setenv("SORAVEL_RENDERERS_TEST_IMAGES", SORAVEL_SKIN_RESOURCES, 1);
    SetPrefInt(kPrefEnableConstantRedraw, 1);
    double lit = 0, plain = 0, litFps = 0, plainFps = 0, litServer = 0, plainServer = 0;
    for (auto _ : state) {
        FrameCost shaded, fallback;
        if (!Measure(stage, true, shaded) || !Measure(stage, false, fallback)) {
            state.SkipWithError("the editor drew no frames");
            return;
        }
        lit += shaded.cpuMsPerFrame;
        plain += fallback.cpuMsPerFrame;
        litFps += shaded.framesPerSecond;
        plainFps += fallback.framesPerSecond;
        litServer += shaded.serverMsPerFrame;
        plainServer += fallback.serverMsPerFrame;
    }
    const double n = double(state.iterations());
    state.counters["shaded_cpu_ms_per_frame"] = lit / n;
    state.counters["plain_cpu_ms_per_frame"] = plain / n;
    state.counters["shaded_frames_per_s"] = litFps / n;
    state.counters["plain_frames_per_s"] = plainFps / n;
    state.counters["shaded_server_ms_per_frame"] = litServer / n;
    state.counters["plain_server_ms_per_frame"] = plainServer / n;
    state.counters["ratio"] = plain > 0 ? lit / plain : 0;
}
BENCHMARK(BM_RenderersFrameCost)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
