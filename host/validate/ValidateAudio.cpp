// Processing at every sample rate and block size a Linux host may choose, with silence,
// noise, full-scale sines and impulses, through the factory programs: every sample finite
// and bounded, separate and shared (in-place) buffers giving the same result, and "Mix" 0
// with "Dry Mix" 0 passing the input bit for bit in every block that is not cross-faded.
#include <algorithm>
#include <cstdio>
#include <string>

#include "host/validate/ValidateContext.h"
#include "host/validate/ValidateInstance.h"
#include "host/validate/ValidateSections.h"
#include "host/validate/ValidateStream.h"

namespace host {

namespace {

constexpr float kRates[] = {22050, 44100, 48000, 88200, 96000, 192000};

struct BlockCase {
    int announced;  // what effSetBlockSize told the effect
    int actual;     // what processReplacing then gets
};
// The last case breaks the host's promise: a block longer than the announced maximum.
constexpr BlockCase kBlockCases[] = {{1, 1},       {7, 7},       {64, 64},     {512, 512},
                                     {1024, 1024}, {4096, 4096}, {8192, 8192}, {256, 4093}};

constexpr SignalKind kSignals[] = {SignalKind::Silence, SignalKind::Noise, SignalKind::Sine,
                                   SignalKind::Impulses};

constexpr int kProgramsPerCase = 3;
constexpr double kPhaseSeconds = 0.1;

std::string Where(float rate, const BlockCase& b, SignalKind signal, const std::string& what) {
    char text[160];
    std::snprintf(text, sizeof text, "%d Hz, %d-frame blocks (announced %d), %s, %s", int(rate),
                  b.actual, b.announced, ValidateSignal::Name(signal), what.c_str());
    return text;
}

// Two instances in lockstep on the same signal: one with separate buffers, one in place.
class Twins {
public:
    Twins(ValidateContext& context, ValidateInstance& separate, ValidateInstance& inPlace,
          SignalKind kind, uint32_t seed, int frames)
        : m_context(context),
          m_separate(context, separate, kind, seed, frames),
          m_inPlace(context, inPlace, kind, seed, frames) {
        m_inPlace.buffers().SetInPlace(true);
    }

    /// Processes `frames` in blocks; when `transparentAfterFirst`, every block but the first
    /// must pass the input unchanged.
    bool Run(long frames, int block, const std::string& where, bool transparentAfterFirst) {
        for (long done = 0, index = 0; done < frames; ++index) {
            const int n = int(std::min<long>(block, frames - done));
            const std::string at = where + ", block " + std::to_string(index);
            if (!m_separate.Block(n, at) || !m_inPlace.Block(n, at + " in place")) return false;
            std::string difference;
            if (!m_separate.buffers().OutputsEqual(m_inPlace.buffers(), n, &difference)) {
                m_context.Fail(at + ": in-place processing differs from separate buffers at " + difference);
                return false;
            }
            if (transparentAfterFirst && index > 0 &&
                !m_separate.buffers().OutputsEqualInputs(n, &difference)) {
                m_context.Fail(at + ": \"Mix\" 0 and \"Dry Mix\" 0 do not pass the input unchanged at " +
                               difference);
                return false;
            }
            done += n;
        }
        return true;
    }
    float peak() const { return std::max(m_separate.peak(), m_inPlace.peak()); }

private:
    ValidateContext& m_context;
    ValidateStream m_separate;
    ValidateStream m_inPlace;
};

}  // namespace

void ValidateAudio(ValidateContext& context) {
    PluginModule* module = context.module();
    if (!module) return;
    const ValidateFeatures& features = context.features();
    const bool transparency = context.options().expectDryTransparency;
    if (transparency && (features.mix < 0 || features.dryMix < 0)) {
        context.Fail("the module has no parameters named \"Mix\" and \"Dry Mix\"");
        return;
    }
    long frames = 0;
    int programCursor = 0;
    // A finding ends the rate it occurred at (the effect's state is suspect from then on);
    // the next rate starts over with new instances. False: no instance could be made.
    auto runRate = [&](float rate) -> bool {
        ValidateInstance separate(context, *module, rate, kBlockCases[0].announced);
        ValidateInstance inPlace(context, *module, rate, kBlockCases[0].announced);
        if (!separate.ok() || !inPlace.ok()) return false;
        const int programs = std::max(1, int(separate.effect()->numPrograms));
        float peak = 0;
        for (const BlockCase& b : kBlockCases) {
            separate.Reconfigure(rate, b.announced);
            inPlace.Reconfigure(rate, b.announced);
            const long phase = std::max<long>(4L * b.actual, long(rate * kPhaseSeconds));
            for (SignalKind signal : kSignals) {
                Twins twins(context, separate, inPlace, signal,
                            context.sectionSeed() ^ uint32_t(rate) ^ uint32_t(b.actual), b.actual);
                for (int k = 0; k < kProgramsPerCase; ++k) {
                    const int program = programCursor++ % programs;
                    separate.plugin().setProgram(program);
                    inPlace.plugin().setProgram(program);
                    const std::string what = "program " + std::to_string(program) + " \"" +
                                             separate.plugin().programName() + "\"";
                    if (!twins.Run(phase, b.actual, Where(rate, b, signal, what), false)) return true;
                    frames += phase;
                }
                if (features.mix >= 0 && features.dryMix >= 0) {
                    // The gains are values of the current program: put them back afterwards.
                    Plugin& a = separate.plugin();
                    const float mix = a.getParameter(features.mix), dry = a.getParameter(features.dryMix);
                    for (ValidateInstance* i : {&separate, &inPlace}) {
                        i->plugin().setParameter(features.mix, 0.0f);
                        i->plugin().setParameter(features.dryMix, 0.0f);
                    }
                    // The first block after a change of the gains is cross-faded.
                    if (!twins.Run(phase, b.actual, Where(rate, b, signal, "\"Mix\" 0, \"Dry Mix\" 0"),
                                   transparency))
                        return true;
                    frames += phase;
                    for (ValidateInstance* i : {&separate, &inPlace}) {
                        i->plugin().setParameter(features.mix, mix);
                        i->plugin().setParameter(features.dryMix, dry);
                    }
                }
                peak = std::max(peak, twins.peak());
            }
        }
        char text[96];
        std::snprintf(text, sizeof text, "%d Hz: output peak %.4f over every block size and signal",
                      int(rate), double(peak));
        context.Figure(text);
        return true;
    };
    for (float rate : kRates)
        if (!runRate(rate)) return;
    context.Figure(std::to_string(frames) + " frames per instance (two instances: separate and "
                   "in-place buffers), " + std::to_string(std::size(kRates)) + " rates x " +
                   std::to_string(std::size(kBlockCases)) + " block cases x " +
                   std::to_string(std::size(kSignals)) + " signals");
}

}  // namespace host
