#include "effect/dsp/ControlRate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "effect/dsp/Chebyshev.h"

namespace soravel {

namespace {

// Constants given by their bit patterns, so that no decimal rounding can move them.
constexpr float kEnvelopeRate = std::bit_cast<float>(uint32_t(0xC2C7FFFFu));  // just short of −100
constexpr float kLn200_5 = std::bit_cast<float>(uint32_t(0x40A9A045u));       // 5.300814

constexpr int kFilterOrder = 5;
constexpr float kRipple = -1.0f;

/// Advances an LFO phase and keeps it in 0..1. A rate that is not finite (an envelope
/// far above full scale pushed through the exponential, or such a parameter) restarts
/// the phase instead of leaving NaN in it for ever.
float Advance(float phase, float rate, float dt) {
    const float q = phase + rate * dt;
    if (!std::isfinite(q)) return 0.0f;
    return q - std::floor(q);
}

// Limits that keep a block's arithmetic finite for any finite parameter value; the stored
// values stay as they are. The line saturates at ±1, so a feedback gain beyond ±1e30 sounds
// no different, while one near the largest float, times the output filter's overshoot,
// overflows into an infinity that minus itself writes NaN into the line.
constexpr float kMaxFeedbackGain = 1e30f;
// 10^30: a "Ducking" below −600 dB, an expansion of the delayed signal by the envelope,
// expands no further, so that even an input 60 dB above full scale stays finite; beyond
// 10^38 the power itself is infinite.
constexpr float kMaxDuckingExponent = 30.0f;
// The dry path is "Dry Mix" times the input, and the output takes "Mix" times that again:
// with both beyond ±1e15 the product of two huge gains overflows, and an infinity minus
// itself makes the block NaN. No audible mix lies anywhere near these gains.
constexpr float kMaxMixGain = 1e15f;

float LimitGain(float gain, float limit) { return std::clamp(gain, -limit, limit); }

int32_t DelayStages(float size) {
    // Truncated towards zero; anything outside 0..5 (NaN included) is the default length.
    if (size > -1.0f && size < 6.0f) return int32_t(256) << int(size);
    return 1024;
}

/// The cut-off a piece of `frames` (at most one glide piece) may design on its way from
/// the designed cut-off to the target. The first design of all takes the target.
float LimitCutoffStep(float target, float designed, unsigned long frames) {
    if (!(designed > 0.0f) || !std::isfinite(designed)) return target;
    constexpr unsigned long kPiece = kGlidePieceFrames;
    const float step = frames >= kPiece ? kCutoffGlideStep
                                        : std::pow(kCutoffGlideStep,
                                                   float(frames) / float(kPiece));
    return std::clamp(target, designed / step, designed * step);
}

}  // namespace

void ControlRate::Reset() {
    m_preComp = {};
    m_prevPreComp = {};
    m_preCompNoInterp = {};
    m_lfo1Phase = 0.0f;
    m_lfo2Phase = 0.0f;
}

float ControlRate::PreRender(std::span<const float, kNumParamIds> params, float fs, float env,
                             unsigned long frames) {
    auto p = [params](int id) { return params[size_t(id)]; };
    PreCompNoInterp& values = m_preCompNoInterp;

    values.envelopeCoeff = std::exp((1.0f / fs) * kEnvelopeRate);

    float r1 = p(kLfo1Speed);
    const float envSpeed = p(kEnvLfo1Speed);
    if (std::fabs(envSpeed) > 0.001f)
        r1 = std::exp(std::log(r1 * 20.0f + 1.0f) +
                      envSpeed * envSpeed * envSpeed * env * kLn200_5) *
                 0.05f -
             0.05f;

    const float dt = float(frames) / fs;
    m_lfo1Phase = Advance(m_lfo1Phase, r1, dt);
    m_lfo2Phase = Advance(m_lfo2Phase, p(kLfo2Speed), dt);

    const float fb = p(kFeedback) * 0.01f;
    const float path = p(kFeedbackPath);
    values.innerFeedback = LimitGain(path * fb, kMaxFeedbackGain);
    values.outerFeedback = LimitGain(fb * (1.0f - path), kMaxFeedbackGain);

    const float envDepth = p(kEnvLfo1Depth);
    const float depth = p(kLfo1Depth);
    values.lfo1Depth = (envDepth * envDepth * envDepth * env + depth * depth * depth) * 0.02f;
    if (values.lfo1Depth <= 0.0f) values.lfo1Depth = 0.0f;
    values.lfo2Depth = p(kLfo2Depth);
    values.lfo1Spread = p(kLfo1Spread) + env * p(kEnvLfo1Spread);
    if (values.lfo1Spread > 1.0f) values.lfo1Spread = 1.0f;
    if (values.lfo1Spread < 0.0f) values.lfo1Spread = 0.0f;
    values.lfo2Spread = p(kLfo2Spread);

    const int32_t stages = DelayStages(p(kSize));
    values.baseRate = 1.0f / (p(kDelayTime) * 19.0f + 1.0f);
    values.delayMask = stages - 1;
    values.spreadRate = p(kSpread) * values.baseRate;
    const float delayTime = float(stages) * (1.0f / (values.baseRate * fs));

    float cutoff = (p(kColour) * -0.5f + 0.5f) * values.baseRate;
    if (cutoff > kHighestCutoff) cutoff = kHighestCutoff;
    // Also for a cut-off that is not a number ("Colour" 1 at an infinite base rate).
    if (!(cutoff >= kLowestCutoff)) cutoff = kLowestCutoff;
    PlanFilterGlide(cutoff, frames);

    m_preComp.wet = LimitGain(p(kMix) * 0.01f, kMaxMixGain);
    m_preComp.dryFilter = LimitGain(p(kDryMix) * 0.01f, kMaxMixGain);
    m_preComp.duckAmount =
        1.0f - std::pow(10.0f, std::min(p(kDucking) * -0.05f, kMaxDuckingExponent));

    m_preCompChanged = std::memcmp(&m_preComp, &m_prevPreComp, sizeof(PreComp)) != 0;
    return delayTime;
}

void ControlRate::DesignFilter(float cutoff) {
    FilterDesign& design = m_filterDesign;
    if (cutoff == design.cutoff) return;
    design.ripple = kRipple;
    design.cutoff = cutoff;
    computeChebyshev(kFilterOrder, kRipple, cutoff, design.b, design.a, design.gain);
    const float normalise = 1.0f / design.gain;
    for (float& b : design.b) b *= normalise;
    design.gain = 1.0f;
}

static_assert(offsetof(FilterDesign, a) == offsetof(FilterDesign, b) + sizeof(FilterDesign::b),
              "a glide piece copies b and a as one coefficient set");

void ControlRate::PlanFilterGlide(float target, unsigned long frames) {
    FilterGlide& glide = m_filterGlide;
    glide.count = 0;
    unsigned long at = std::min<unsigned long>(frames, kGlidePieceFrames);
    DesignFilter(LimitCutoffStep(target, m_filterDesign.cutoff, at));
    // Should rounding ever need more pieces than planned for, the rest of the block keeps
    // the last step and the next block glides on.
    while (at < frames && m_filterDesign.cutoff != target &&
           glide.count < FilterGlide::kMaxPieces) {
        FilterGlide::Piece& piece = glide.pieces[glide.count++];
        piece.end = uint32_t(at);
        std::memcpy(piece.coefficients, m_filterDesign.b, sizeof piece.coefficients);
        const unsigned long length = std::min<unsigned long>(frames - at, kGlidePieceFrames);
        DesignFilter(LimitCutoffStep(target, m_filterDesign.cutoff, length));
        at += length;
    }
}

}  // namespace soravel
