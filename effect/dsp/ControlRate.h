// The control-rate step of the signal path: once per block, before the kernels, the LFOs,
// the envelope's modulation, the clock rate, the colour filter's design and the gains
// become the block's records, which every kernel then reads. Host's audio thread only.
#pragma once

#include <cstddef>
#include <span>

#include "effect/dsp/CutoffGlide.h"
#include "effect/dsp/FilterDesign.h"
#include "effect/dsp/ParamId.h"
#include "effect/dsp/PreComp.h"
#include "effect/dsp/PreCompNoInterp.h"

namespace soravel {

class ControlRate {
public:
    /// The records and both LFO phases from zero; the filter design stays as it is.
    void Reset();
    /// Before the kernels: the block's records from the parameter values (native units, by
    /// identifier), the sample rate and the kernels' mean envelope. Answers the delay time
    /// of the line in seconds.
    float PreRender(std::span<const float, kNumParamIds> params, float sampleRate,
                    float envelope, unsigned long frames);
    /// After the kernels: this block's gains are the next block's previous ones.
    void PostRender() { m_prevPreComp = m_preComp; }

    const PreComp& GetPreComp() const { return m_preComp; }
    const PreComp& GetPrevPreComp() const { return m_prevPreComp; }
    bool PreCompChanged() const { return m_preCompChanged; }
    const PreCompNoInterp& GetPreCompNoInterp() const { return m_preCompNoInterp; }
    const FilterDesign& GetFilterDesign() const { return m_filterDesign; }
    const FilterGlide& GetFilterGlide() const { return m_filterGlide; }
    float Lfo1Phase() const { return m_lfo1Phase; }
    float Lfo2Phase() const { return m_lfo2Phase; }

private:
    /// Designs the colour filter for a cut-off unless it is the one designed already.
    void DesignFilter(float cutoff);
    /// Designs the block's pieces: one step towards the target per kGlidePieceFrames.
    void PlanFilterGlide(float target, unsigned long frames);

    PreComp m_preComp{};
    PreComp m_prevPreComp{};
    bool m_preCompChanged = false;
    PreCompNoInterp m_preCompNoInterp{};
    float m_lfo1Phase = 0.0f;
    float m_lfo2Phase = 0.0f;
    // A cut-off no computed value equals, so the first block designs the filter.
    FilterDesign m_filterDesign{{}, {}, 1.0f, -1.0f, -1.0f};
    FilterGlide m_filterGlide{};
};

}  // namespace soravel
