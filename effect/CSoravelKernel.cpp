/*
 * Renders one channel block by block from a delay line, a small state and two filters that carry
 * over between calls. Process derives one clock rate for the block and hands the work to
 * RenderPass, which splits the block where the colour filter's coefficients change. When the gains
 * have changed, the block is rendered twice from the same starting point, first with the old gains
 * and then with the new, and the two results are blended. Only the second pass leaves its mark on
 * the channel.
 */
#include "effect/CSoravelKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "effect/dsp/ProcessCore.h"

using soravel::ChebyshevEvaluator;

namespace {

/// Calls run(stage, offset, length) for the contiguous pieces of the stage sequence
/// index, (index + 1) & mask, … of count stages. The first stage may lie above the mask
/// (the line was just shortened); it is a piece of its own then.
template <typename Run>
void ForEachStageRun(int32_t index, int32_t mask, unsigned long count, Run&& run) {
    // With mask 7, index 6 and count 5 the pieces are stages 6–7 at offset 0, then stages 0–2 at
    // offset 2. A first stage of 12 is visited alone, and 13 & 7 continues at stage 5.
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
    // Allocated at the maximum length once, so a later change of the delay mask needs no new
    // memory. A failure leaves the constructor as an exception.
    if (!m_delayLine.Allocate(soravel::kMaxDelayStages)) throw std::bad_alloc();
    m_inputFilter.SetCoefficients(m_plugin->GetFilterDesign().b);
    m_outputFilter.SetCoefficients(m_plugin->GetFilterDesign().b);
    Clear();
}

void OrnuSoravel::CSoravelKernel::Clear() {
    std::memset(m_delayLine(), 0, sizeof(float) * soravel::kMaxDelayStages);
    m_state = KernelState{};
    m_inputFilter.Reset();
    m_outputFilter.Reset();
}

// Looks at the running values and filter histories only; the delay line itself is not scanned.
bool OrnuSoravel::CSoravelKernel::StateFinite() const {
    const KernelState& s = m_state;
    return std::isfinite(s.phase) && std::isfinite(s.newest) && std::isfinite(s.previous) &&
           std::isfinite(s.lastInput) && std::isfinite(s.lastOutput) && std::isfinite(s.envelope) &&
           m_inputFilter.HistoriesFinite() && m_outputFilter.HistoriesFinite();
}

void OrnuSoravel::CSoravelKernel::Process(const float* source, float* destination,
                                          unsigned long frames, unsigned long /*channels*/,
                                          bool& /*ioSilence*/) {
    const OrnuSoravel& fx = *m_plugin;
    const PreCompNoInterp& values = fx.GetPreCompNoInterp();
    const float rate = soravel::ClockRate(m_channel, fx.Lfo1Phase(), fx.Lfo2Phase(), values);
    float* line = m_delayLine();
    const bool crossFade = fx.PreCompChanged();
    // This scratch belongs to the effect and is shared by its kernels, so two kernels must not be
    // in Process at once.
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
        // Output goes to the scratch block because source may be the same memory as destination,
        // and the second pass still has to read the untouched input.
        RenderPass(source, old, frames, state, inputFilter, outputFilter, rate,
                   fx.GetPrevPreComp(), values);
        // m_state.index has not moved, since the first pass advanced only the copy, so these
        // pieces match the saved ones exactly.
        ForEachStageRun(m_state.index, values.delayMask, frames,
                        [&](int32_t stage, unsigned long offset, unsigned long length) {
                            std::memcpy(line + stage, saved + offset, sizeof(float) * length);
                        });
    }

    RenderPass(source, destination, frames, m_state, m_inputFilter, m_outputFilter, rate,
               fx.GetPreComp(), values);

    if (crossFade) soravel::CrossFade(destination, old, frames);

    // One NaN or infinity (in the input or a parameter) would otherwise stay in the
    // recursions and the line for ever.
    if (!StateFinite()) Clear();
}

void OrnuSoravel::CSoravelKernel::RenderPass(const float* source, float* destination,
                                             unsigned long frames, KernelState& state,
                                             ChebyshevEvaluator<5>& inputFilter,
                                             ChebyshevEvaluator<5>& outputFilter, float rate,
                                             const PreComp& gains, const PreCompNoInterp& values) {
    const soravel::FilterGlide& glide = m_plugin->GetFilterGlide();
    float* line = m_delayLine();
    unsigned long start = 0;
    // Each end is an offset from the block's start: ends of 64 and 128 in 256 frames give lengths
    // 64, 64 and a remainder of 128. Ends must ascend and not exceed frames, or the unsigned
    // subtractions wrap.
    for (uint32_t k = 0; k < glide.count; ++k) {
        const soravel::FilterGlide::Piece& piece = glide.pieces[k];
        inputFilter.SetCoefficients(piece.coefficients);
        outputFilter.SetCoefficients(piece.coefficients);
        soravel::ProcessCore(source + start, destination + start, piece.end - start, line,
                             state, inputFilter, outputFilter, rate, gains, values);
        start = piece.end;
    }
    // The remainder uses the effect's current design; without a glide, that is the whole block.
    inputFilter.SetCoefficients(m_plugin->GetFilterDesign().b);
    outputFilter.SetCoefficients(m_plugin->GetFilterDesign().b);
    soravel::ProcessCore(source + start, destination + start, frames - start, line, state,
                         inputFilter, outputFilter, rate, gains, values);
}
