// One channel's signal path for one block: a clocked delay line whose fractional clock the
// LFOs slow down, band-limited on both sides by the colour filter, with feedback, a soft
// saturator on what is written, and an input envelope that ducks the delayed signal.
#pragma once

#include <cstdint>

#include "effect/dsp/Chebyshev.h"
#include "effect/dsp/KernelState.h"
#include "effect/dsp/PreComp.h"
#include "effect/dsp/PreCompNoInterp.h"

namespace soravel {

/// The longest delay line, in stages.
constexpr int kMaxDelayStages = 8192;
/// Samples ProcessCore works through per pass: at most the shortest line, and a multiple
/// of the filters' six history slots.
constexpr uint32_t kChunk = 120;

/// The per-sample loop over one block with the given state, filters and records. source
/// and destination may be one buffer; the line has at least 256 stages (values.delayMask
/// ≥ 255), as every length of the effect's line has.
void ProcessCore(const float* source, float* destination, unsigned long frames,
                 float* delayLine, KernelState& state, ChebyshevEvaluator<5>& inputFilter,
                 ChebyshevEvaluator<5>& outputFilter, float rate, const PreComp& gains,
                 const PreCompNoInterp& values);

/// The block's clock rate for a channel: base rate, spread and both LFOs, limited to 0..1.
float ClockRate(int channel, float lfo1Phase, float lfo2Phase, const PreCompNoInterp& values);

/// The linear cross-fade of a block whose gains changed: from the old result at the first
/// sample towards the new one in destination, never reaching it.
void CrossFade(float* destination, const float* old, unsigned long frames);

}  // namespace soravel
