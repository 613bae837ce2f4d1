#include "effect/SoravelKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "effect/Sin01.h"

using soravel::ChebyshevEvaluator;

namespace {

/// Cubic soft clipper: reaches ±1 with zero slope at ±1.5; NaN stays NaN.
template <typename T>
inline T Saturate(T d) {
    constexpr float kCubic = 0.148148149f;  // 4/27
    const T one = T{} + 1.0f;
    const T cubic = d - kCubic * (d * d * d);
    const T high = d > 1.5f ? one : cubic;
    return d < -1.5f ? -one : high;
}

// Four samples at once. The formulas below serve both this and single floats, so the
// vector and the scalar tail compute exactly the same thing.
using soravel::Floats4;

inline Floats4 Load4(const float* p) {
    Floats4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store4(float* p, Floats4 v) { std::memcpy(p, &v, sizeof v); }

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
inline T Output(const OrnuSoravel::PreComp& gains, T v, T filtered, T envelope, T smoothed) {
    T g = 1.0f - gains.duckAmount * envelope;
    g = g > 0.0f ? g : T{};  // also for NaN
    const T dry = gains.dryFilter * filtered + v - v * gains.dryFilter;
    return gains.wet * smoothed * g + dry - dry * gains.wet;
}

/// The linear cross-fade of a block: weight w for the new result.
template <typename T>
inline T CrossFade(T w, T now, T old) {
    return w * now + old - old * w;
}

/// Calls run(stage, offset, length) for the contiguous pieces of the stage sequence
/// index, (index + 1) & mask, … of count stages. The first stage may lie above the mask
/// (the line was just shortened); it is a piece of its own then.
template <typename Run>
void ForEachStageRun(int32_t index, int32_t mask, unsigned long count, Run&& run) {
    unsigned long offset = 0;
    int32_t stage = index;
    while (offset < count) {
        const unsigned long room = stage <= mask ? (unsigned long)(mask - stage) + 1 : 1;
        const unsigned long length = std::min(room, count - offset);
        run(stage, offset, length);
        offset += length;
        stage = int32_t((unsigned long)stage + length) & mask;
    }
}

}  // namespace

OrnuSoravel::CSoravelKernel::CSoravelKernel(OrnuSoravel* plugin, int channel)
    : AUKernelBase(plugin), m_plugin(plugin), m_channel(channel) {
    Reset();
}

void OrnuSoravel::CSoravelKernel::Reset() {
    if (!m_delayLine.Allocate(kMaxDelayStages)) throw std::bad_alloc();
    m_inputFilter.SetCoefficients(m_plugin->m_filterDesign.b);
    m_outputFilter.SetCoefficients(m_plugin->m_filterDesign.b);
    Clear();
}

void OrnuSoravel::CSoravelKernel::Clear() {
    std::memset(m_delayLine(), 0, sizeof(float) * kMaxDelayStages);
    m_state = KernelState{};
    m_inputFilter.Reset();
    m_outputFilter.Reset();
}

bool OrnuSoravel::CSoravelKernel::StateFinite() const {
    const KernelState& s = m_state;
    return std::isfinite(s.phase) && std::isfinite(s.newest) && std::isfinite(s.previous) &&
           std::isfinite(s.lastInput) && std::isfinite(s.lastOutput) && std::isfinite(s.envelope) &&
           m_inputFilter.HistoriesFinite() && m_outputFilter.HistoriesFinite();
}

float OrnuSoravel::CSoravelKernel::ClockRate(int channel, float lfo1Phase, float lfo2Phase,
                                             const PreCompNoInterp& values) {
    const float c = float(channel);
    const float q1 = lfo1Phase + c * values.lfo1Spread;
    const float s1 = soravel::Sin01(q1 - std::floor(q1));
    const float q2 = lfo2Phase + c * values.lfo2Spread;
    const float s2 = soravel::Sin01(q2 - std::floor(q2));
    float x = (values.baseRate - c * values.spreadRate) +
              (s1 + 1.0f) * values.lfo1Depth * (-1.0f - values.lfo2Depth * s2);
    if (!(x >= 0.0f)) x = 0.0f;
    // Only a "Delay Time" below 0 (or a negative "Spread") in native units gets here;
    // faster than one stage per sample the phase would grow without bound.
    if (x > 1.0f) x = 1.0f;
    return x;
}

void OrnuSoravel::CSoravelKernel::Process(const float* source, float* destination,
                                          unsigned long frames, unsigned long /*channels*/,
                                          bool& /*ioSilence*/) {
    const OrnuSoravel& fx = *m_plugin;
    const PreCompNoInterp& values = fx.m_preCompNoInterp;
    const float rate = ClockRate(m_channel, fx.m_lfo1Phase, fx.m_lfo2Phase, values);
    float* line = m_delayLine();
    const bool crossFade = fx.m_preCompChanged;
    float* old = fx.m_oldOutput();

    if (crossFade) {
        // The old-gains pass runs from the same starting state on copies; its writes to
        // the line are undone from the saved stages so that only the second pass counts.
        KernelState state = m_state;
        ChebyshevEvaluator<5> inputFilter = m_inputFilter;
        ChebyshevEvaluator<5> outputFilter = m_outputFilter;
        float* saved = fx.m_savedDelay();
        ForEachStageRun(m_state.index, values.delayMask, frames,
                        [&](int32_t stage, unsigned long offset, unsigned long length) {
                            std::memcpy(saved + offset, line + stage, sizeof(float) * length);
                        });
        RenderPass(source, old, frames, state, inputFilter, outputFilter, rate, fx.m_prevPreComp,
                   values);
        ForEachStageRun(m_state.index, values.delayMask, frames,
                        [&](int32_t stage, unsigned long offset, unsigned long length) {
                            std::memcpy(line + stage, saved + offset, sizeof(float) * length);
                        });
    }

    RenderPass(source, destination, frames, m_state, m_inputFilter, m_outputFilter, rate,
               fx.m_preComp, values);

    if (crossFade) {
        // From the old result at the first sample towards the new one, never reaching it.
        const float step = 1.0f / float(frames);
        unsigned long k = 0;
        for (; k + 4 <= frames; k += 4) {
            const Floats4 w = Floats4{float(k), float(k + 1), float(k + 2), float(k + 3)} * step;
            Store4(destination + k, CrossFade(w, Load4(destination + k), Load4(old + k)));
        }
        for (; k < frames; ++k) destination[k] = CrossFade(float(k) * step, destination[k], old[k]);
    }

    // One NaN or infinity (in the input or a parameter) would otherwise stay in the
    // recursions and the line for ever.
    if (!StateFinite()) Clear();
}

void OrnuSoravel::CSoravelKernel::RenderPass(const float* source, float* destination,
                                             unsigned long frames, KernelState& state,
                                             ChebyshevEvaluator<5>& inputFilter,
                                             ChebyshevEvaluator<5>& outputFilter, float rate,
                                             const PreComp& gains, const PreCompNoInterp& values) {
    const soravel::FilterGlide& glide = m_plugin->m_filterGlide;
    float* line = m_delayLine();
    unsigned long start = 0;
    for (uint32_t k = 0; k < glide.count; ++k) {
        const soravel::FilterGlide::Piece& piece = glide.pieces[k];
        inputFilter.SetCoefficients(piece.coefficients);
        outputFilter.SetCoefficients(piece.coefficients);
        ProcessCore(source + start, destination + start, piece.end - start, line, state,
                    inputFilter, outputFilter, rate, gains, values);
        start = piece.end;
    }
    inputFilter.SetCoefficients(m_plugin->m_filterDesign.b);
    outputFilter.SetCoefficients(m_plugin->m_filterDesign.b);
    ProcessCore(source + start, destination + start, frames - start, line, state, inputFilter,
                outputFilter, rate, gains, values);
}

void OrnuSoravel::CSoravelKernel::ProcessCore(const float* source, float* destination,
                                              unsigned long frames, float* delayLine,
                                              KernelState& state,
                                              ChebyshevEvaluator<5>& inputFilter,
                                              ChebyshevEvaluator<5>& outputFilter, float rate,
                                              const PreComp& gains, const PreCompNoInterp& values) {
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
