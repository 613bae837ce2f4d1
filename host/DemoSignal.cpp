#include "host/DemoSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace host {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Pluck {
    double start;    // seconds
    int note;        // MIDI note number
    float pan;       // -1 left … 1 right
    float velocity;  // 0..1: level and brightness of the excitation
    double decay;    // seconds to fall by 60 dB
};

// An A minor and an F major arpeggio, each opened by a bass note.
constexpr Pluck kPlucks[] = {
    {0.00, 45, 0.0f, 0.90f, 2.5},  {0.25, 52, -0.3f, 0.70f, 1.5}, {0.50, 57, 0.3f, 0.75f, 1.5},
    {0.75, 60, -0.5f, 0.70f, 1.2}, {1.00, 64, 0.5f, 0.80f, 1.2},  {1.50, 62, -0.2f, 0.70f, 1.0},
    {1.75, 60, 0.2f, 0.65f, 1.0},  {2.00, 41, 0.0f, 0.90f, 2.5},  {2.25, 48, -0.3f, 0.70f, 1.5},
    {2.50, 53, 0.3f, 0.75f, 1.5},  {2.75, 57, -0.5f, 0.70f, 1.2}, {3.00, 60, 0.5f, 0.80f, 1.2},
    {3.25, 64, 0.0f, 0.90f, 2.0},
};

enum class Drum { Kick, Snare };
struct Hit {
    double start;
    Drum drum;
};
constexpr Hit kHits[] = {
    {0.0, Drum::Kick}, {1.0, Drum::Snare}, {2.0, Drum::Kick}, {3.0, Drum::Snare}};

// A fixed generator of our own: the standard distributions may differ between libraries.
class Noise {
public:
    explicit Noise(uint32_t seed) : m_state(seed ? seed : 1) {}
    float next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return float(m_state >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }

private:
    uint32_t m_state;
};

class Mixer {
public:
    Mixer(std::vector<float>& left, std::vector<float>& right) : m_left(left), m_right(right) {}
    void add(size_t frame, float sample, float pan) {
        if (frame >= m_left.size()) return;
        // Constant power, so a note keeps its loudness wherever it sits.
        const double angle = (double(pan) + 1.0) * kPi / 4.0;
        m_left[frame] += sample * float(std::cos(angle));
        m_right[frame] += sample * float(std::sin(angle));
    }
    size_t frames() const { return m_left.size(); }

private:
    std::vector<float>& m_left;
    std::vector<float>& m_right;
};

void AddPluck(Mixer& mix, double rate, const Pluck& p, uint32_t seed) {
    const double frequency = 440.0 * std::pow(2.0, (p.note - 69) / 12.0);
    // The loop delays by its buffer, half a sample in the averaging filter and d in the
    // all-pass; d kept in [0.618, 1.618) keeps the all-pass well away from its pole.
    const double loop = rate / frequency - 0.5;
    const int length = std::max(2, int(loop - 0.618));
    const double d = loop - length;
    const float c = float((1.0 - d) / (1.0 + d));
    const float loss = float(std::pow(0.001, 1.0 / (frequency * p.decay)));

    std::vector<float> line(static_cast<size_t>(length));
    Noise noise(seed);
    const float brightness = 0.3f + 0.6f * p.velocity;
    float smooth = 0, mean = 0;
    for (float& s : line) {
        smooth += brightness * (noise.next() - smooth);
        s = smooth;
        mean += s;
    }
    mean /= float(length);
    // Without its mean the burst leaves no offset circulating in the loop.
    for (float& s : line) s = (s - mean) * p.velocity;

    float previous = 0, apIn = 0, apOut = 0;
    size_t index = 0;
    for (size_t frame = size_t(p.start * rate); frame < mix.frames(); ++frame) {
        const float x = line[index];
        mix.add(frame, x, p.pan);
        const float averaged = 0.5f * (x + previous);
        previous = x;
        const float allpassed = c * averaged + apIn - c * apOut;
        apIn = averaged;
        apOut = allpassed;
        line[index] = loss * allpassed;
        index = (index + 1) % size_t(length);
    }
}

void AddHit(Mixer& mix, double rate, const Hit& h, uint32_t seed) {
    Noise noise(seed);
    const size_t first = size_t(h.start * rate);
    const double seconds = h.drum == Drum::Kick ? 0.6 : 0.4;
    double phase = 0;
    float previousNoise = 0;
    for (size_t n = 0; n < size_t(seconds * rate); ++n) {
        const double t = double(n) / rate;
        float sample;
        if (h.drum == Drum::Kick) {
            // A falling pitch is what makes a sine sound like a drum skin.
            phase += 2.0 * kPi * (48.0 + 110.0 * std::exp(-t / 0.035)) / rate;
            sample = float(0.9 * std::sin(phase) * std::exp(-t / 0.22) +
                           0.3 * noise.next() * std::exp(-t / 0.003));
        } else {
            const float white = noise.next();
            const float bright = white - previousNoise;
            previousNoise = white;
            sample = float(0.4 * std::sin(2.0 * kPi * 185.0 * t) * std::exp(-t / 0.06) +
                           0.5 * bright * std::exp(-t / 0.09));
        }
        mix.add(first + n, sample, 0.0f);
    }
}

}  // namespace

DemoSignal::DemoSignal(double sampleRate) : m_rate(sampleRate) {
    const size_t frames = size_t(std::llround(kSeconds * sampleRate));
    m_left.assign(frames, 0.0f);
    m_right.assign(frames, 0.0f);
    Mixer mix(m_left, m_right);
    uint32_t seed = 0x50ca7e1u;
    for (const Pluck& p : kPlucks) AddPluck(mix, sampleRate, p, seed += 0x9e3779b9u);
    for (const Hit& h : kHits) AddHit(mix, sampleRate, h, seed += 0x9e3779b9u);

    float peak = 0;
    for (size_t i = 0; i < frames; ++i)
        peak = std::max({peak, std::fabs(m_left[i]), std::fabs(m_right[i])});
    if (peak > 0) {
        const float gain = kPeak / peak;
        for (size_t i = 0; i < frames; ++i) {
            m_left[i] *= gain;
            m_right[i] *= gain;
        }
    }
}

std::string DemoSignal::description() const {
    char text[96];
    std::snprintf(text, sizeof text, "demo signal (plucked notes and drum hits, %.2f s)",
                  double(m_left.size()) / m_rate);
    return text;
}

size_t DemoSignal::read(float* left, float* right, size_t count) {
    const size_t n = std::min(count, m_left.size() - m_position);
    std::copy_n(m_left.begin() + long(m_position), n, left);
    std::copy_n(m_right.begin() + long(m_position), n, right);
    m_position += n;
    return n;
}

}  // namespace host
