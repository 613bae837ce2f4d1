// Test signals for the validation: silence, full-scale white noise, full-scale sines and
// impulses, generated block by block so that a signal continues across blocks of any size.
#pragma once

#include <cstdint>

namespace host {

enum class SignalKind { Silence, Noise, Sine, Impulses };

class ValidateSignal {
public:
    ValidateSignal(SignalKind kind, float sampleRate, uint32_t seed);

    /// Writes the next `frames` samples of every channel.
    void Fill(float* const* channels, int channelCount, int frames);
    static const char* Name(SignalKind kind);

private:
    SignalKind m_kind;
    float m_sampleRate;
    uint32_t m_noise;
    int64_t m_position = 0;
};

/// A small, fast generator for noise and choices where std::mt19937's state is too big to
/// keep per channel; never 0 after seeding.
inline uint32_t XorShift32(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace host
