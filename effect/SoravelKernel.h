// One channel of the effect: a clocked delay line whose fractional clock the LFOs slow
// down, band-limited on both sides by the colour filter, with feedback, a soft
// saturator on what is written, an input envelope that ducks the delayed signal, and a
// linear cross-fade when the block's gains change.
#pragma once

#include <cstdint>

#include "adaptor/AUKernelBase.h"
#include "adaptor/TAUBuffer.h"
#include "effect/Chebyshev.h"
#include "effect/OrnuSoravel.h"

class OrnuSoravel::CSoravelKernel : public AUKernelBase {
public:
    static constexpr int kMaxDelayStages = 8192;
    /// Samples ProcessCore works through per pass: at most the shortest line, and a
    /// multiple of the filters' six history slots.
    static constexpr uint32_t kChunk = 120;

    struct KernelState {
        float phase;       // fraction of a stage period since the last tick
        float newest;      // value read at the last tick
        float previous;    // value read at the tick before
        int32_t index;     // the stage the next tick reads and overwrites
        float lastInput;   // the line's input at the previous sample
        float lastOutput;  // the output filter's value at the previous sample
        float envelope;    // smoothed 20 × input²
    };

    /// Construction thread. channel: the number of kernels that existed before this one.
    CSoravelKernel(OrnuSoravel* plugin, int channel);

    /// Sizes and clears the line, clears the state and both filters. Construction only:
    /// the line keeps its content across suspend and resume, and later only a state that
    /// is no longer finite is cleared (at the end of Process).
    void Reset() override;

    /// Host's audio thread, after PreRender. source and destination may be one buffer.
    /// frames never exceeds the effect's scratch blocks. The silence flag is left alone.
    void Process(const float* source, float* destination, unsigned long frames,
                 unsigned long channels, bool& ioSilence) override;

    /// The per-sample loop over one block with the given state, filters and records.
    /// source and destination may be one buffer; the line has at least 256 stages
    /// (values.delayMask ≥ 255), as every length of the effect's line has.
    static void ProcessCore(const float* source, float* destination, unsigned long frames,
                            float* delayLine, KernelState& state,
                            soravel::ChebyshevEvaluator<5>& inputFilter,
                            soravel::ChebyshevEvaluator<5>& outputFilter, float rate,
                            const PreComp& gains, const PreCompNoInterp& values);

    /// The block's clock rate for a channel: base rate, spread and both LFOs, limited to 0..1.
    static float ClockRate(int channel, float lfo1Phase, float lfo2Phase,
                           const PreCompNoInterp& values);

    const KernelState& GetState() const { return m_state; }

private:
    /// ProcessCore over the block's pieces, each with the colour filter designed for it
    /// (one piece unless the cut-off glides); the filters point at the effect's design after.
    void RenderPass(const float* source, float* destination, unsigned long frames,
                    KernelState& state, soravel::ChebyshevEvaluator<5>& inputFilter,
                    soravel::ChebyshevEvaluator<5>& outputFilter, float rate,
                    const PreComp& gains, const PreCompNoInterp& values);
    /// Zeroes the line, the state and the filter histories; allocates nothing.
    void Clear();
    bool StateFinite() const;

    OrnuSoravel* m_plugin;
    int m_channel;
    TAUBuffer<float> m_delayLine;
    KernelState m_state{};
    soravel::ChebyshevEvaluator<5> m_inputFilter;
    soravel::ChebyshevEvaluator<5> m_outputFilter;
};
