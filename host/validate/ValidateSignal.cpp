/*
 * Computes each sample from a running frame count or, for noise, from a generator state, and both
 * persist between Fill calls. Sines and impulses therefore do not depend on how the frames are
 * split into blocks. Noise draws one number per channel within each frame, so it repeats for a
 * given seed only while the channel count stays the same.
 */
#include "host/validate/ValidateSignal.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

// Left and right differ so that a channel mix-up shows; both stay below the lowest
// Nyquist frequency tested (11025 Hz at 22050 Hz).
constexpr double kSineHertz[2] = {997.0, 4999.0};
constexpr double kImpulsePeriodSeconds = 0.05;
constexpr double kTwoPi = 6.283185307179586;

}  // namespace

// A zero seed is replaced because XorShift32 maps 0 to 0, which would turn the noise into a
// constant -1.
ValidateSignal::ValidateSignal(SignalKind kind, float sampleRate, uint32_t seed)
    : m_kind(kind), m_sampleRate(sampleRate), m_noise(seed ? seed : 0x9E3779B9u) {}

const char* ValidateSignal::Name(SignalKind kind) {
    switch (kind) {
        case SignalKind::Silence: return "silence";
        case SignalKind::Noise: return "noise";
        case SignalKind::Sine: return "full-scale sines";
        case SignalKind::Impulses: return "impulses";
    }
    return "?";
}

void ValidateSignal::Fill(float* const* channels, int channelCount, int frames) {
    // At 48000 Hz the period is 2400 frames. The minimum of 1 keeps the modulo below from dividing
    // by zero at rates under 20 Hz.
    const int64_t period = std::max<int64_t>(1, int64_t(m_sampleRate * kImpulsePeriodSeconds));
    for (int i = 0; i < frames; ++i) {
        const int64_t n = m_position + i;
        for (int c = 0; c < channelCount; ++c) {
            float v = 0.0f;
            switch (m_kind) {
                case SignalKind::Silence: break;
                case SignalKind::Noise:
                    // Uniform in [-1, 1): 24 random bits, exact in a float.
                    v = float(int32_t(XorShift32(m_noise) >> 8) - 0x800000) / float(0x800000);
                    break;
                case SignalKind::Sine: {
                    // Reduced to a fraction of one turn first, so the sine's argument stays below
                    // two pi however long the signal runs.
                    const double cycles = std::fmod(double(n) * kSineHertz[c % 2] / m_sampleRate, 1.0);
                    v = float(std::sin(kTwoPi * cycles));
                    break;
                }
                case SignalKind::Impulses:
                    if (n % period == 0) v = c % 2 ? -1.0f : 1.0f;
                    break;
            }
            channels[c][i] = v;
        }
    }
    m_position += frames;
}

}  // namespace host
