// Cost of the audio path per channel sample: every factory program, a block that
// cross-fades, a block whose colour filter glides, a silent tail after loud input, and the
// two filter recursions alone, side by side as the kernel runs them (the floor a kernel's
// per-sample loop is measured against).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "effect/dsp/Chebyshev.h"
#include "effect/OrnuSoravel.h"
#include "effect/SoravelParameters.h"

namespace {

constexpr int kBlock = 512;
constexpr double kSampleRate = 44100.0;

/// Times the benchmark's loop and reports ns per channel sample and the multiple of
/// real time for stereo at 44.1 kHz.
class RateReport {
public:
    explicit RateReport(benchmark::State& state, double channelSamplesPerIteration)
        : m_state(state),
          m_perIteration(channelSamplesPerIteration),
          m_start(std::chrono::steady_clock::now()) {}
    ~RateReport() {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        const double samples = double(m_state.iterations()) * m_perIteration;
        m_state.counters["ns/sample"] = seconds * 1e9 / samples;
        m_state.counters["x_realtime"] = samples / 2.0 / kSampleRate / seconds;
    }

private:
    benchmark::State& m_state;
    double m_perIteration;
    std::chrono::steady_clock::time_point m_start;
};

/// Program material: two detuned tones and a little noise, about −10 dBFS.
void FillSignal(std::vector<float>& buffer, int channel) {
    uint32_t seed = 12345u + uint32_t(channel);
    for (size_t i = 0; i < buffer.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = float(int32_t(seed)) * (1.0f / 2147483648.0f);
        const double t = double(i) / kSampleRate;
        buffer[i] = float(0.2 * std::sin(2 * M_PI * (220.0 + channel) * t) +
                          0.1 * std::sin(2 * M_PI * 1375.0 * t)) +
                    0.02f * noise;
    }
}

struct Rig {
    explicit Rig(int program) : fx(std::make_unique<OrnuSoravel>(nullptr)) {
        fx->setSampleRate(float(kSampleRate));
        fx->setBlockSize(kBlock);
        fx->setProgram(program);
        for (int c = 0; c < 2; ++c) {
            input[c].resize(size_t(kBlock) * kInputBlocks);
            FillSignal(input[c], c);
            output[c].resize(kBlock);
        }
    }

    /// Renders the next block of the looped signal (or silence).
    void Block(bool silent = false) {
        float* in[2];
        float* out[2];
        for (int c = 0; c < 2; ++c) {
            in[c] = silent ? silence.data() : input[c].data() + size_t(kBlock) * position;
            out[c] = output[c].data();
        }
        fx->processReplacing(in, out, kBlock);
        benchmark::DoNotOptimize(output[0].data());
        benchmark::DoNotOptimize(output[1].data());
        position = (position + 1) % kInputBlocks;
    }

    static constexpr int kInputBlocks = 64;
    std::unique_ptr<OrnuSoravel> fx;
    std::vector<float> input[2];
    std::vector<float> output[2];
    std::vector<float> silence = std::vector<float>(kBlock, 0.0f);
    int position = 0;
};

void BM_Program(benchmark::State& state) {
    Rig rig(int(state.range(0)));
    for (int i = 0; i < 200; ++i) rig.Block();  // past the first block's fade, lines filled
    {
        RateReport report(state, 2.0 * kBlock);
        for (auto _ : state) rig.Block();
    }
    state.SetLabel(soravel::kFactoryPresets[state.range(0)].name);
}

void BM_SilentTail(benchmark::State& state) {
    Rig rig(int(state.range(0)));
    for (auto& channel : rig.input)
        for (float& v : channel) v *= 4.0f;  // loud, then silence
    for (int i = 0; i < 200; ++i) rig.Block();
    {
        RateReport report(state, 2.0 * kBlock);
        for (auto _ : state) rig.Block(true);
    }
    state.SetLabel(soravel::kFactoryPresets[state.range(0)].name);
}

void BM_CrossFade(benchmark::State& state) {
    Rig rig(int(state.range(0)));
    for (int i = 0; i < 200; ++i) rig.Block();
    OrnuProgram* program = rig.fx->GetCurrentProgram();
    const float mix = program->GetParameter(soravel::kMix);
    bool toggle = false;
    RateReport report(state, 2.0 * kBlock);
    for (auto _ : state) {
        // A different "Mix" in every block: every block renders twice and fades.
        program->SetParameter(soravel::kMix, toggle ? mix : mix * 0.5f);
        toggle = !toggle;
        rig.Block();
    }
    state.SetLabel(soravel::kFactoryPresets[state.range(0)].name);
}

void BM_CutoffGlide(benchmark::State& state) {
    Rig rig(int(state.range(0)));
    for (int i = 0; i < 200; ++i) rig.Block();
    OrnuProgram* program = rig.fx->GetCurrentProgram();
    bool dark = false;
    RateReport report(state, 2.0 * kBlock);
    for (auto _ : state) {
        // "Colour" from one end to the other in every block: every block glides, in pieces
        // of 64 frames with a design for each.
        program->SetParameter(soravel::kColour, dark ? 1.0f : 0.0f);
        dark = !dark;
        rig.Block();
    }
    state.SetLabel(soravel::kFactoryPresets[state.range(0)].name);
}

/// The kernel's two filter recursions with nothing else, run as the kernel runs them: side
/// by side in the lanes of one evaluator pair.
void BM_FilterRecursions(benchmark::State& state) {
    float coefficients[11];
    float gain;
    soravel::computeChebyshev(5, -1.0f, 0.0476f, coefficients, coefficients + 6, gain);
    for (int k = 0; k < 6; ++k) coefficients[k] *= 1.0f / gain;
    soravel::ChebyshevEvaluator<5> first(coefficients), second(coefficients);
    first.Reset();
    second.Reset();
    std::vector<float> input(kBlock), read(kBlock), filtered(kBlock), smoothed(kBlock);
    FillSignal(input, 0);
    FillSignal(read, 1);
    RateReport report(state, kBlock);
    for (auto _ : state) {
        soravel::ChebyshevEvaluator<5>::Pair filters(first, second);
        filters.Run(
            kBlock, [&](uint32_t i) { return soravel::Floats4{input[i], read[i], 0.0f, 0.0f}; },
            [&](uint32_t i, soravel::Floats4 both) {
                filtered[i] = both[0];
                smoothed[i] = both[1];
            });
        filters.StoreTo(first, second, kBlock);
        benchmark::DoNotOptimize(filtered.data());
        benchmark::DoNotOptimize(smoothed.data());
    }
}

}  // namespace

BENCHMARK(BM_FilterRecursions);
BENCHMARK(BM_Program)->DenseRange(0, soravel::kNumFactoryPresets - 1);
BENCHMARK(BM_SilentTail)->DenseRange(0, soravel::kNumFactoryPresets - 1);
BENCHMARK(BM_CrossFade)->DenseRange(0, soravel::kNumFactoryPresets - 1);
BENCHMARK(BM_CutoffGlide)->Arg(0)->Arg(11);

BENCHMARK_MAIN();
