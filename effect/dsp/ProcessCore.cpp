#include "effect/dsp/ProcessCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/math/Sin01.h"

namespace soravel {

namespace {

// Four samples at once (Floats4). The formulas below serve both it and single floats, so
// the vector and the scalar tail compute exactly the same thing.

/// Cubic soft clipper: reaches ±1 with zero slope at ±1.5; NaN stays NaN.
template <typename T>
inline T Saturate(T d) {
    constexpr float kCubic = 0.148148149f;  // 4/27
    const T one = T{} + 1.0f;
    const T cubic = d - kCubic * (d * d * d);
    const T high = d > 1.5f ? one : cubic;
    return d < -1.5f ? -one : high;
}

/// What the envelope follower smooths: 20 × v².
template <typename T>
inline T Power(T v) {
    return 20.0f * (v * v);
}

/// What the line is presented with: the colour-filtered input and the outer feedback.
template <typename T>
inline T LineInput(float outerFeedback, T lastOutput, T filtered) {
    return outerFeedback * lastOutput + filtered;
}

/// What a tick writes into the line, before saturation: the line's input interpolated
/// back to the tick, and the inner feedback from the stage it overwrites.
template <typename T>
inline T TickValue(float innerFeedback, T lineInput, T before, T distance, T oldest) {
    return lineInput - lineInput * distance + distance * before + innerFeedback * oldest;
}

/// The delayed signal, ducked by the envelope, against the dry path.
template <typename T>
inline T Output(const PreComp& gains, T v, T filtered, T envelope, T smoothed) {
    T g = 1.0f - gains.duckAmount * envelope;
    g = g > 0.0f ? g : T{};  // also for NaN
    const T dry = gains.dryFilter * filtered + v - v * gains.dryFilter;
    return gains.wet * smoothed * g + dry - dry * gains.wet;
}

/// The linear cross-fade of a block: weight w for the new result.
template <typename T>
inline T Blend(T w, T now, T old) {
    return w * now + old - old * w;
}

}  // namespace

float ClockRate(int channel, float lfo1Phase, float lfo2Phase, const PreCompNoInterp& values) {
    const float c = float(channel);
    const float q1 = lfo1Phase + c * values.lfo1Spread;
    const float s1 = Sin01(q1 - std::floor(q1));
    const float q2 = lfo2Phase + c * values.lfo2Spread;
    const float s2 = Sin01(q2 - std::floor(q2));
    float x = (values.baseRate - c * values.spreadRate) +
              (s1 + 1.0f) * values.lfo1Depth * (-1.0f - values.lfo2Depth * s2);
    if (!(x >= 0.0f)) x = 0.0f;
    // Only a "Delay Time" below 0 (or a negative "Spread") in native units gets here;
    // faster than one stage per sample the phase would grow without bound.
    if (x > 1.0f) x = 1.0f;
    return x;
}

void CrossFade(float* destination, const float* old, unsigned long frames) {
    const float step = 1.0f / float(frames);
    unsigned long k = 0;
    for (; k + 4 <= frames; k += 4) {
        const Floats4 w = Floats4{float(k), float(k + 1), float(k + 2), float(k + 3)} * step;
        Store4(destination + k, Blend(w, Load4(destination + k), Load4(old + k)));
    }
    for (; k < frames; ++k) destination[k] = Blend(float(k) * step, destination[k], old[k]);
}

void ProcessCore(const float* source, float* destination, unsigned long frames,
                 float* delayLine, KernelState& state, ChebyshevEvaluator<5>& inputFilter,
                 ChebyshevEvaluator<5>& outputFilter, float rate, const PreComp& gains,
                 const PreCompNoInterp& values) {
    if (gains.wet < 0.001f && gains.dryFilter < 0.001f) {
        if (source != destination) std::memmove(destination, source, sizeof(float) * frames);
        return;
    }

    const float innerFeedback = values.innerFeedback;
    const float outerFeedback = values.outerFeedback;
    const float envelopeCoeff = values.envelopeCoeff;
    const int32_t mask = values.delayMask;
    const float r = 1.0f / rate;

    // Locals for the whole block, stored back at its end: the fields behind the
    // references would be reloaded after every store into the buffers.
    ChebyshevEvaluator<5> in = inputFilter;
    ChebyshevEvaluator<5> out = outputFilter;
    float phase = state.phase;
    float newest = state.newest;
    float previous = state.previous;
    int32_t index = state.index;
    float lastInput = state.lastInput;
    float lastOutput = state.lastOutput;
    float envelope = state.envelope;

    // The per-sample steps run as four passes over chunks of the block: the clock, the
    // recursions, the output, the writes into the line. Every value is computed by the
    // same operations in the same order as in one loop over the samples; the passes
    // only keep the recursions together in one tight loop and let the rest run four
    // samples at a time. They are valid because a stage written at a tick is read again
    // only a whole line later (at least 256 ticks, so at least 256 samples): within a
    // chunk no read sees a write of the same chunk.
    static_assert(kChunk <= 256, "a chunk must not clock more stages than the shortest line");
    static_assert(kChunk % 6 == 0, "the filter pass runs in groups of six samples");
    float read[kChunk];
    float filtered[kChunk];
    float envelopes[kChunk];
    float smoothedFrom[kChunk + 1];   // the output filter's values, the one before the chunk first
    float lineInputFrom[kChunk + 1];  // the line's inputs, the one before the chunk first
    // The ticks of a chunk: their sample and the clock phase just after them. Their
    // stages follow each other from the chunk's first; until the tick pass writes a
    // stage, it still holds what its tick read.
    uint32_t tickSample[kChunk];
    float tickPhase[kChunk];
    float* const smoothed = smoothedFrom + 1;
    float* const lineInput = lineInputFrom + 1;

    for (unsigned long start = 0; start < frames; start += kChunk) {
        const uint32_t n = uint32_t(std::min<unsigned long>(kChunk, frames - start));
        const float* src = source + start;
        float* dst = destination + start;

        // Clock and reads: at most one stage per sample.
        const int32_t firstStage = index;
        uint32_t tickCount = 0;
        for (uint32_t i = 0; i < n; ++i) {
            phase = phase + rate;
            if (phase >= 1.0f) {
                phase = phase - 1.0f;
                tickSample[tickCount] = i;
                tickPhase[tickCount] = phase;
                ++tickCount;
                previous = newest;
                newest = delayLine[index];
                index = (index + 1) & mask;
            }
            read[i] = previous - phase * previous + phase * newest;
        }

        // Both filters, one in each lane, and the envelope follower, unrolled over the
        // filters' history period so that the histories stay in place.
        smoothedFrom[0] = lastOutput;
        lineInputFrom[0] = lastInput;
        ChebyshevEvaluator<5>::Pair filters(in, out);
        filters.Run(
            n, [&](uint32_t i) { return Floats4{src[i], read[i], 0.0f, 0.0f}; },
            [&](uint32_t i, Floats4 both) {
                filtered[i] = both[0];
                smoothed[i] = both[1];
                const float power = Power(src[i]);
                envelope = (envelope - power) * envelopeCoeff + power;
                envelopes[i] = envelope;
            });
        filters.StoreTo(in, out, n);
        lastOutput = smoothed[n - 1];

        // The line's input and the output, four samples at a time; source is read
        // before destination is written (they may be one buffer).
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const Floats4 v = Load4(src + i);
            const Floats4 a = Load4(filtered + i);
            Store4(lineInput + i, LineInput(outerFeedback, Load4(smoothedFrom + i), a));
            Store4(dst + i, Output(gains, v, a, Load4(envelopes + i), Load4(smoothed + i)));
        }
        for (; i < n; ++i) {
            lineInput[i] = LineInput(outerFeedback, smoothedFrom[i], filtered[i]);
            dst[i] = Output(gains, src[i], filtered[i], envelopes[i], smoothed[i]);
        }

        // What each tick writes, four ticks at a time; their stages are consecutive
        // unless the line wraps among them (or its first stage lies above the mask).
        int32_t stage = firstStage;
        uint32_t t = 0;
        for (; t + 4 <= tickCount; t += 4) {
            const uint32_t* at = tickSample + t;
            const Floats4 b{lineInput[at[0]], lineInput[at[1]], lineInput[at[2]], lineInput[at[3]]};
            const Floats4 before{lineInputFrom[at[0]], lineInputFrom[at[1]], lineInputFrom[at[2]],
                                 lineInputFrom[at[3]]};
            const Floats4 f = Load4(tickPhase + t) * r;
            if (stage + 3 <= mask) {
                float* stages = delayLine + stage;
                Store4(stages, Saturate(TickValue(innerFeedback, b, before, f, Load4(stages))));
                stage = (stage + 4) & mask;
            } else {
                int32_t stages[4];
                for (int32_t& s : stages) {
                    s = stage;
                    stage = (stage + 1) & mask;
                }
                const Floats4 oldest{delayLine[stages[0]], delayLine[stages[1]],
                                     delayLine[stages[2]], delayLine[stages[3]]};
                const Floats4 d = Saturate(TickValue(innerFeedback, b, before, f, oldest));
                for (int k = 0; k < 4; ++k) delayLine[stages[k]] = d[k];
            }
        }
        for (; t < tickCount; ++t) {
            const uint32_t at = tickSample[t];
            delayLine[stage] = Saturate(TickValue(innerFeedback, lineInput[at], lineInputFrom[at],
                                                  tickPhase[t] * r, delayLine[stage]));
            stage = (stage + 1) & mask;
        }
        lastInput = lineInput[n - 1];
    }

    inputFilter = in;
    outputFilter = out;
    state.phase = phase;
    state.newest = newest;
    state.previous = previous;
    state.index = index;
    state.lastInput = lastInput;
    state.lastOutput = lastOutput;
    state.envelope = envelope;
}

}  // namespace soravel
