// A straightforward second rendering of the effect, written from its formulas as plainly
// as possible (one loop per sample, arrays shifted, the whole line copied for the
// old-gains pass), to compare the real one with sample for sample.
#pragma once

#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace reference {

// Renders a stereo clocked delay with scalar code, one block at a time. Effect::Block first turns
// the parameters, the LFO phases and the previous block's envelopes into block-wide values and
// filter designs, then renders each channel sample by sample through input filter, delay line and
// output filter. When the gains change, a channel is rendered twice, with the old and the new
// gains, and cross-faded. Results are compared bit for bit, so the order of the floating-point
// operations is part of the behaviour: regrouping a sum can break the match.
inline float Bits(uint32_t pattern) { return std::bit_cast<float>(pattern); }

/// The design, in double precision, from the pole formulas.
struct Design {
    // Index 0 belongs to the oldest sample and b[5] to the newest. The a values are stored already
    // negated, so the filter adds them.
    float b[6];
    float a[5];
    // Gain at zero frequency. It is not yet applied to b; the caller divides by it.
    float gain;
};

struct Cx {
    double re, im;
};
inline Cx Add(Cx x, Cx y) { return {x.re + y.re, x.im + y.im}; }
inline Cx Mul(Cx x, Cx y) { return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re}; }
inline Cx Div(Cx n, Cx d) {
    const double q = 1.0 / (d.re * d.re + d.im * d.im);
    return {(n.re * d.re + n.im * d.im) * q, (n.im * d.re - n.re * d.im) * q};
}

// The ripple must be negative, in decibels, since 0 makes e2 zero and a positive value makes it
// negative. The cut-off is a fraction of the sample rate and must stay below 0.5, where the
// tangent blows up.
inline Design Chebyshev5(float ripple, float cutoff) {
    const double pi = 3.141592653589793;
    std::vector<Cx> poles;
    for (int i = 0; i < 10; ++i) {
        const double t = double(i) * pi / 5;
        // Of ten angles 36 degrees apart, those from 108 to 252 degrees have a negative cosine,
        // which leaves the five stable poles.
        if (std::cos(t) < 0.0) poles.push_back({std::cos(t), std::sin(t)});
    }
    const double e2 = std::pow(10.0, -double(ripple) * 0.1) - 1.0;
    const double x = 1.0 / std::sqrt(e2);
    const double y = std::log(x + std::sqrt(x * x + 1.0)) / 5;
    // Warps the cut-off in advance so that it lands in the right place after the bilinear step (2
    // + p) / (2 - p) below. A cut-off of 0.25 gives w = 2.
    const double w = 2.0 * std::tan(pi * double(cutoff));
    for (Cx& p : poles) {
        p = {p.re * std::sinh(y) * w, p.im * std::cosh(y) * w};
        p = Div({2.0 + p.re, p.im}, {2.0 - p.re, -p.im});
    }
    auto expand = [](const std::vector<Cx>& roots) {
        std::vector<Cx> c(roots.size() + 1, Cx{0, 0});
        c[0] = {1, 0};
        for (const Cx& r : roots) {
            const Cx m{-r.re, -r.im};
            // Multiplies the polynomial by (z - r), lowest power first. Going downwards keeps c[k
            // - 1] at its old value until it has been used. Five roots at -1 give 1, 5, 10, 10, 5,
            // 1.
            for (size_t k = roots.size(); k >= 1; --k) c[k] = Add(Mul(c[k], m), c[k - 1]);
            c[0] = Mul(c[0], m);
        }
        return c;
    };
    const std::vector<Cx> num = expand(std::vector<Cx>(5, Cx{-1, 0}));
    const std::vector<Cx> den = expand(poles);
    Cx n1{0, 0}, d1{0, 0};
    // The sum of a polynomial's coefficients is its value at z = 1, which is zero frequency.
    for (int k = 5; k >= 0; --k) {
        n1 = Add(n1, num[size_t(k)]);
        d1 = Add(d1, den[size_t(k)]);
    }
    const Cx g = Div(n1, d1);
    Design d;
    d.gain = float(std::sqrt(g.re * g.re + g.im * g.im));
    const double s = 1.0 / den[5].re;
    // The poles come in conjugate pairs plus one real one, so the imaginary parts cancel but for
    // rounding and can be dropped.
    for (int k = 0; k < 6; ++k) d.b[k] = float(s * num[size_t(k)].re);
    for (int k = 0; k < 5; ++k) d.a[k] = float(-s * den[size_t(k)].re);
    return d;
}

struct Filter {
    // Borrowed pointers: the design can be swapped between samples while the history below carries
    // on.
    const float* b;
    const float* a;
    float x[6] = {};
    float y[6] = {};
    float Step(float v) {
        for (int k = 0; k < 5; ++k) {
            x[k] = x[k + 1];
            y[k] = y[k + 1];
        }
        x[5] = v;
        float acc = b[0] * x[0] + a[0] * y[0];
        for (int k = 1; k < 5; ++k) acc = (acc + a[k] * y[k]) + b[k] * x[k];
        acc = b[5] * x[5] + acc;
        y[5] = acc;
        return acc;
    }
};

// Expects a phase from 0 to 1, which callers ensure by subtracting the floor. The fold brings it
// into -0.25 to 0.25, where the polynomial is used: 0.9 becomes 0.1 and 0.4 becomes -0.1.
inline float Sine(float x) {
    const float c1 = Bits(0xC0C90FDB), c3 = Bits(0x42255DE1), c5 = Bits(0xC2A33458),
                c7 = Bits(0x42992663), c9 = Bits(0xC21ED7BB);
    const float r = std::max(-x, std::min(x - 0.5f, 1.0f - x));
    const float r2 = r * r;
    return ((((c9 * r2 + c7) * r2 + c5) * r2 + c3) * r2 + c1) * r;
}

// The pieces meet at the limits: 1.5 - 0.148148149 * 3.375 is 1, so there is no jump.
inline float Clip(float d) {
    if (d > 1.5f) return 1.0f;
    if (d < -1.5f) return -1.0f;
    return d - 0.148148149f * (d * d * d);
}

struct Gains {
    // Starting from zero makes the first block fade in from the plain input, unless its gains are
    // zero too.
    float wet = 0, dry = 0, duck = 0;
    bool operator==(const Gains&) const = default;
};

struct Channel {
    // Room for the longest line, 256 << 5 stages.
    std::vector<float> line = std::vector<float>(8192, 0.0f);
    float phase = 0, newest = 0, previous = 0;
    int32_t index = 0;
    // lastInput holds the filtered input with outer feedback added, not the raw sample.
    float lastInput = 0, lastOutput = 0, envelope = 0;
    Filter in, out;
};

/// The effect at one sample rate, parameters in native units.
class Effect {
public:
    // The filters point into this object's own design, so an Effect must not be copied or moved.
    explicit Effect(float sampleRate) : fs(sampleRate) {
        for (Channel& c : channels) {
            c.in = Filter{design.b, design.a};
            c.out = Filter{design.b, design.a};
        }
    }

    float p[19] = {};
    float meters[2] = {0, 0};
    float delayTime = 0;

    void Block(const float* const* input, float* const* output, int frames) {
        const ScopedFtz ftz;
        // Block-rate values.
        const float envCoeff = std::exp((1.0f / fs) * Bits(0xC2C7FFFF));
        // These envelopes date from the end of the previous block, and both channels share their
        // mean.
        const float env = (channels[0].envelope + channels[1].envelope) / 2.0f;
        float r1 = p[8];
        if (std::fabs(p[15]) > 0.001f)
            r1 = std::exp(std::log(r1 * 20.0f + 1.0f) +
                          p[15] * p[15] * p[15] * env * Bits(0x40A9A045)) *
                     0.05f -
                 0.05f;
        const float dt = float(frames) / fs;
        float q = lfo1 + r1 * dt;
        lfo1 = q - std::floor(q);
        q = lfo2 + p[11] * dt;
        lfo2 = q - std::floor(q);
        const float fb = p[5] * 0.01f;
        const float inner = p[6] * fb;
        const float outer = fb * (1.0f - p[6]);
        float depth1 = (p[16] * p[16] * p[16] * env + p[9] * p[9] * p[9]) * 0.02f;
        if (depth1 <= 0.0f) depth1 = 0.0f;
        const float depth2 = p[12];
        float spread1 = p[10] + env * p[17];
        spread1 = std::max(0.0f, std::min(1.0f, spread1));
        const float spread2 = p[13];
        const int size = int(p[2]);
        // The shift stays within 0 to 5 because the conversion truncates: -0.5 gives 0 and 5.9
        // gives 5. The length must be a power of two, since length - 1 serves as the index mask.
        const int length = p[2] > -1.0f && p[2] < 6.0f ? 256 << size : 1024;
        const float base = 1.0f / (p[3] * 19.0f + 1.0f);
        const float spreadRate = p[4] * base;
        delayTime = float(length) * (1.0f / (base * fs));
        // Scaled with the clock, so a slower clock also lowers the cut-off: p[7] = 0 and base = 1
        // / 10.5 give about 0.048.
        float cutoff = (p[7] * -0.5f + 0.5f) * base;
        cutoff = std::max(0.02f, std::min(0.25f, cutoff));
        // The designed cut-off moves towards its target by at most kGlideStep per 64 frames
        // (a shorter piece moves by that step's share): while it glides the block runs in
        // pieces of 64 frames, each with its own design; the last piece takes the rest.
        std::vector<Piece> pieces;
        for (int start = 0;;) {
            const int length = std::min(64, frames - start);
            float c = cutoff;
            // Before the first design designCutoff is negative, and the target is taken at once
            // without a glide.
            if (designCutoff > 0.0f) {
                // A short piece takes a fractional power of the step, so two pieces of 32 frames
                // move as far as one of 64.
                const float step =
                    length >= 64 ? kGlideStep : std::pow(kGlideStep, float(length) / 64.0f);
                c = std::max(designCutoff / step, std::min(designCutoff * step, cutoff));
            }
            if (c != designCutoff) {
                designCutoff = c;
                const Design d = Chebyshev5(-1.0f, c);
                for (int k = 0; k < 6; ++k) design.b[k] = d.b[k] * (1.0f / d.gain);
                for (int k = 0; k < 5; ++k) design.a[k] = d.a[k];
            }
            // Going from 0.1 to 0.2 takes 0.125, 0.156, 0.195 and then 0.2, whose piece runs to
            // the block's end. If the block ends first, the next one resumes from designCutoff.
            const bool last = designCutoff == cutoff || start + length >= frames;
            pieces.push_back(Piece{last ? frames : start + length, design});
            if (last) break;
            start += length;
        }
        // The ducking depth is in decibels: 20 dB gives 0.9.
        const Gains gains{p[0] * 0.01f, p[1] * 0.01f, 1.0f - std::pow(10.0f, p[14] * -0.05f)};
        const bool fade = !(std::memcmp(&gains, &previousGains, sizeof gains) == 0);

        const Values v{inner, outer, envCoeff, length - 1};
        for (int c = 0; c < 2; ++c) {
            const float ch = float(c);
            float q1 = lfo1 + ch * spread1;
            float q2 = lfo2 + ch * spread2;
            const float s1 = Sine(q1 - std::floor(q1));
            const float s2 = Sine(q2 - std::floor(q2));
            float rate = (base - ch * spreadRate) + (s1 + 1.0f) * depth1 * (-1.0f - depth2 * s2);
            // Written as a negation so that a NaN also becomes 0, which stops the clock.
            if (!(rate >= 0.0f)) rate = 0.0f;
            std::vector<float> old(static_cast<size_t>(frames));
            if (fade) {
                // The old gains render from a copy of the whole channel, which is then
                // dropped: only the new-gains rendering advances the channel.
                Channel copy = channels[c];
                RenderPieces(copy, pieces, input[c], old.data(), rate, previousGains, v);
            }
            std::vector<float> fresh(static_cast<size_t>(frames));
            RenderPieces(channels[c], pieces, input[c], fresh.data(), rate, gains, v);
            if (fade) {
                for (int k = 0; k < frames; ++k) {
                    // The weight runs from 0 to just under 1, so the first sample is purely the
                    // old result.
                    const float w = float(k) * (1.0f / float(frames));
                    fresh[size_t(k)] = w * fresh[size_t(k)] + old[size_t(k)] - old[size_t(k)] * w;
                }
            }
            std::copy(fresh.begin(), fresh.end(), output[c]);
        }
        // Updated only after both channels, as each needs the old gains for its fade.
        previousGains = gains;
        for (Channel& ch : channels) {  // the pieces go with the block
            ch.in.b = ch.out.b = design.b;
            ch.in.a = ch.out.a = design.a;
        }
        // Exponents add up, so with a steady envelope two blocks of n frames move the meter as far
        // as one of 2n.
        const float k = std::exp(float(frames) / (fs * Bits(0xBCF5C28F)));
        for (int c = 0; c < 2; ++c) {
            const float e = channels[c].envelope;
            meters[c] = e + (meters[c] - e) * k;
        }
    }

    const Channel& channel(int c) const { return channels[c]; }

private:
    struct ScopedFtz {
        unsigned saved = _mm_getcsr();
        ScopedFtz() { _mm_setcsr(saved | 0x8040); }
        ~ScopedFtz() { _mm_setcsr(saved); }
    };
    struct Values {
        float inner, outer, envCoeff;
        int32_t mask;
    };

    struct Coefficients {
        float b[6] = {};
        float a[5] = {};
    };
    struct Piece {
        // Exclusive end, counted in frames from the start of the block.
        int end;
        Coefficients design;
    };
    static constexpr float kGlideStep = 1.25f;

    static void RenderPieces(Channel& s, const std::vector<Piece>& pieces, const float* in,
                             float* out, float rate, const Gains& g, const Values& v) {
        int start = 0;
        for (const Piece& piece : pieces) {
            s.in.b = s.out.b = piece.design.b;
            s.in.a = s.out.a = piece.design.a;
            Render(s, in + start, out + start, piece.end - start, rate, g, v);
            start = piece.end;
        }
    }

    static void Render(Channel& s, const float* in, float* out, int frames, float rate,
                       const Gains& g, const Values& v) {
        // Pass-through freezes the channel: filters, envelope, clock and line all stay as they
        // were.
        if (g.wet < 0.001f && g.dry < 0.001f) {
            std::copy(in, in + frames, out);
            return;
        }
        const float r = 1.0f / rate;
        for (int i = 0; i < frames; ++i) {
            const float x = in[i];
            const float a = s.in.Step(x);
            s.envelope = (s.envelope - 20.0f * (x * x)) * v.envCoeff + 20.0f * (x * x);
            const float b = v.outer * s.lastOutput + a;
            s.phase = s.phase + rate;
            // At most one stage is clocked per sample.
            if (s.phase >= 1.0f) {
                s.phase = s.phase - 1.0f;
                // Read before the write below replaces it: this slot holds the oldest stage.
                const float y = s.line[size_t(s.index)];
                // Time since the tick, as a fraction of a sample. At rate 0.5 a phase of 0.75
                // becomes 1.25, then 0.25, so f is 0.5 and the write uses the midpoint of b and
                // lastInput.
                const float f = s.phase * r;
                s.line[size_t(s.index)] = Clip(b - b * f + f * s.lastInput + v.inner * y);
                // After the line is shortened, one tick may still use an index above the mask;
                // this brings it back into range.
                s.index = (s.index + 1) & v.mask;
                s.previous = s.newest;
                s.newest = y;
            }
            const float read = s.previous - s.phase * s.previous + s.phase * s.newest;
            s.lastOutput = s.out.Step(read);
            float duck = 1.0f - g.duck * s.envelope;
            if (!(duck > 0.0f)) duck = 0.0f;
            const float dry = g.dry * a + x - x * g.dry;
            out[i] = g.wet * s.lastOutput * duck + dry - dry * g.wet;
            // Set last, because the tick above needs the preceding sample's value.
            s.lastInput = b;
        }
    }

    float fs;
    float lfo1 = 0, lfo2 = 0;
    float designCutoff = -1.0f;
    Coefficients design;
    Gains previousGains;
    Channel channels[2];
};

}  // namespace reference
