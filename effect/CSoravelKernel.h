// One channel of the effect as the framework runs it: the channel's delay line, state and
// filters (the signal path itself is soravel::ProcessCore), the block's pieces while the
// colour filter glides, and the cross-fade when the block's gains change.
#pragma once

#include "adaptor/AUKernelBase.h"
#include "adaptor/TAUBuffer.h"
#include "effect/OrnuSoravel.h"
#include "effect/dsp/Chebyshev.h"
#include "effect/dsp/KernelState.h"

class OrnuSoravel::CSoravelKernel : public AUKernelBase {
public:
    using KernelState = soravel::KernelState;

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
