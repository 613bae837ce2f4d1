// Helpers shared by the effect tests: test material and an effect driven block by block.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "effect/OrnuSoravel.h"
#include "effect/CSoravelKernel.h"
#include "effect/dsp/ProcessCore.h"

namespace effecttest {

/// Two tones and noise under a slow swell that peaks at `peak`, one buffer per channel.
inline std::vector<float> Material(size_t frames, int channel, float peak = 0.9f,
                                   float sampleRate = 44100.0f) {
    std::vector<float> out(frames);
    uint32_t seed = 977u + uint32_t(channel) * 7919u;
    for (size_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double t = double(i) / sampleRate;
        const double swell = 0.5 - 0.5 * std::cos(2 * M_PI * 0.7 * t);
        const double noise = double(int32_t(seed)) / 2147483648.0;
        out[i] = float(peak * swell *
                       (0.6 * std::sin(2 * M_PI * (330.0 + 3 * channel) * t) +
                        0.3 * std::sin(2 * M_PI * 2750.0 * t) + 0.1 * noise));
    }
    return out;
}

/// An effect constructed directly (no host), processing stereo blocks of given inputs.
struct DirectEffect {
    explicit DirectEffect(int program = 0, int maxBlock = 512, float sampleRate = 44100.0f)
        : fx(std::make_unique<OrnuSoravel>(nullptr)) {
        fx->setSampleRate(sampleRate);
        fx->setBlockSize(maxBlock);
        fx->setProgram(program);
    }

    void Set(int param, float native) { fx->GetCurrentProgram()->SetParameter(param, native); }
    float Get(int param) const { return fx->GetCurrentProgram()->GetParameter(param); }

    /// Processes left/right (may be the outputs themselves) into outLeft/outRight.
    void Process(const float* left, const float* right, float* outLeft, float* outRight,
                 int frames) {
        float* in[2] = {const_cast<float*>(left), const_cast<float*>(right)};
        float* out[2] = {outLeft, outRight};
        fx->processReplacing(in, out, frames);
    }

    OrnuSoravel::CSoravelKernel& Kernel(int channel) const {
        return *static_cast<OrnuSoravel::CSoravelKernel*>(fx->GetKernels()[size_t(channel)]);
    }

    std::unique_ptr<OrnuSoravel> fx;
};

/// A constant-amplitude tone, so the envelope followers settle near 10·amplitude².
inline std::vector<float> Tone(size_t frames, float amplitude) {
    std::vector<float> v(frames);
    for (size_t i = 0; i < frames; ++i) v[i] = amplitude * std::sin(0.05f * float(i));
    return v;
}

/// Renders `blocks` blocks of 512 frames of the same tone on both channels.
inline void RenderTone(DirectEffect& fx, int blocks, float amplitude) {
    const std::vector<float> in = Tone(512, amplitude);
    std::vector<float> l(512), r(512);
    for (int b = 0; b < blocks; ++b) fx.Process(in.data(), in.data(), l.data(), r.data(), 512);
}

inline bool AllFinite(const std::vector<float>& v) {
    for (float x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

}  // namespace effecttest
