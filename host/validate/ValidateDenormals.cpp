// Filters and feedback loops decay into subnormal numbers after loud input stops, which x86
// processes slowly unless flush-to-zero is on. The effect must leave the host's floating-
// point control state as it found it, must not output subnormal samples in a decaying tail,
// and the cost of that tail against steady state is measured and printed (never judged).
#include <xmmintrin.h>

#include <cstdio>
#include <vector>

#include "host/validate/ValidateContext.h"
#include "host/validate/ValidateInstance.h"
#include "host/validate/ValidateSections.h"
#include "host/validate/ValidateStream.h"

namespace host {

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;
constexpr double kLoudSeconds = 2.0;
constexpr int kTailWindows = 20;  // one second each

// MXCSR: bits 0-5 are sticky exception flags the arithmetic may set; the rest is control.
constexpr unsigned kControlBits = 0xFFC0;
constexpr unsigned kHostStates[] = {0x1F80 /* the default */, 0x9FC0 /* with FTZ and DAZ */};

class Timed {
public:
    explicit Timed(ValidateContext& context, ValidateInstance& instance, SignalKind kind,
                   uint32_t seed)
        : m_context(context), m_stream(context, instance, kind, seed, kBlock) {}

    /// Processes one second; answers nanoseconds per frame. The host state alternates
    /// between the states above, and every block must leave it as it was.
    double Second(const std::string& where, bool alternateHostState) {
        double nanoseconds = 0;
        const int blocks = int(kRate) / kBlock;
        for (int b = 0; b < blocks; ++b, ++m_blocks) {
            const unsigned host = alternateHostState ? kHostStates[m_blocks % 2] : kHostStates[0];
            _mm_setcsr(host);
            const bool ok = m_stream.Block(kBlock, where);
            const unsigned after = _mm_getcsr();
            nanoseconds += m_stream.lastProcessNanoseconds();
            _mm_setcsr(kHostStates[0]);
            if (!ok) return -1;
            char text[128];
            std::snprintf(text, sizeof text, ": processReplacing leaves MXCSR 0x%04X where the host had 0x%04X",
                          after & kControlBits, host & kControlBits);
            if (!m_context.Check((after & kControlBits) == (host & kControlBits), where + text)) return -1;
            m_subnormals += m_stream.lastScan().subnormals;
        }
        return nanoseconds / double(blocks * kBlock);
    }
    long subnormals() const { return m_subnormals; }

private:
    ValidateContext& m_context;
    ValidateStream m_stream;
    long m_blocks = 0;
    long m_subnormals = 0;
};

std::string Cost(double ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ns", ns);
    return text;
}

}  // namespace

void ValidateDenormals(ValidateContext& context) {
    PluginModule* module = context.module();
    if (!module) return;
    // A program with feedback (the first after "Defaults" when there is one) has the longest tail.
    double silentSteady = 0;
    {
        ValidateInstance quiet(context, *module, kRate, kBlock);
        if (!quiet.ok()) return;
        quiet.plugin().setProgram(quiet.effect()->numPrograms > 1 ? 1 : 0);
        Timed timed(context, quiet, SignalKind::Silence, context.sectionSeed());
        timed.Second("steady silence, warming up", false);
        silentSteady = timed.Second("steady silence", false);
        if (silentSteady < 0) return;
    }
    ValidateInstance instance(context, *module, kRate, kBlock);
    if (!instance.ok()) return;
    const int program = instance.effect()->numPrograms > 1 ? 1 : 0;
    instance.plugin().setProgram(program);
    const std::string name = "program " + std::to_string(program) + " \"" + instance.plugin().programName() + "\"";

    Timed loud(context, instance, SignalKind::Noise, context.sectionSeed());
    double loudSteady = 0;
    for (int s = 0; s < int(kLoudSeconds); ++s) {
        loudSteady = loud.Second(name + ", loud noise, second " + std::to_string(s + 1), true);
        if (loudSteady < 0) return;
    }
    Timed tail(context, instance, SignalKind::Silence, context.sectionSeed());
    std::vector<double> costs;
    for (int w = 0; w < kTailWindows; ++w) {
        const double ns = tail.Second(name + ", silent tail, second " + std::to_string(w + 1), false);
        if (ns < 0) return;
        costs.push_back(ns);
    }
    context.Check(tail.subnormals() == 0,
                  name + ": " + std::to_string(tail.subnormals()) +
                      " subnormal output samples in the silent tail after loud input");

    context.Figure("cost per frame at " + std::to_string(int(kRate)) + " Hz, " + name +
                   ": loud steady state " + Cost(loudSteady) + ", silence from the start " +
                   Cost(silentSteady));
    std::string tailText = "silent tail after loud input, per frame by second:";
    double worst = 0;
    for (size_t w = 0; w < costs.size(); ++w) {
        if (w < 3 || w % 5 == 4) tailText += " " + std::to_string(w + 1) + ":" + Cost(costs[w]);
        worst = std::max(worst, costs[w]);
    }
    context.Figure(tailText);
    char ratio[128];
    std::snprintf(ratio, sizeof ratio, "worst tail second against silence from the start: %.2fx, "
                  "against loud steady state: %.2fx",
                  silentSteady > 0 ? worst / silentSteady : 0.0, loudSteady > 0 ? worst / loudSteady : 0.0);
    context.Figure(ratio);
}

}  // namespace host
