// Scripts and OSC clients write native values that no host mapping produces: NaN,
// infinities, values beyond a float, huge and negative ones. Those that are not finite as
// a float must be refused and change nothing; the others are stored as they come. Either
// way the block right after the write must be finite, the effect must not crash or write
// outside its buffers, and it must give sensible output again once the host selects a
// normal program.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "host/validate/ValidateContext.h"
#include "host/validate/ValidateEnvironment.h"
#include "host/validate/ValidateEvents.h"
#include "host/validate/ValidateInstance.h"
#include "host/validate/ValidateOsc.h"
#include "host/ProcFs.h"
#include "host/validate/ValidateSections.h"
#include "host/validate/ValidateStream.h"
#include "host/validate/ValidateWait.h"

namespace host {

namespace {

struct BadValue {
    const char* name;
    const char* lua;  // the value as a Lua expression (scripts hold doubles)
    float osc;        // the nearest float an OSC message can carry: what a program stores

    bool refused() const { return !std::isfinite(osc); }
};

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();
const BadValue kBadValues[] = {
    {"NaN", "0/0", std::numeric_limits<float>::quiet_NaN()},
    {"+inf", "1/0", kInf},
    {"-inf", "-1/0", -kInf},
    {"1e300", "1e300", kInf},
    {"-1e300", "-1e300", -kInf},
    {"3.4e38", "3.4e38", kMax},
    {"-3.4e38", "-3.4e38", -kMax},
    {"1e30", "1e30", 1e30f},
    {"-1e30", "-1e30", -1e30f},
    {"-1", "-1", -1.0f},
    {"-1000", "-1000", -1000.0f},
    {"1e-45", "1e-45", 1e-45f},
};
constexpr int kBadCount = int(std::size(kBadValues));

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;
constexpr double kInForceSeconds = 0.25;
constexpr double kSettleSeconds = 3.5;  // longer than the longest delay line takes to refill
constexpr double kJudgedSeconds = 0.5;
constexpr double kDeliveryLimitSeconds = 5.0;

// MIDI note-ons on channel 16 carry the writes: note = parameter (127: all of them),
// velocity = 1 + the bad value's index.
constexpr uint8_t kNoteOnChannel16 = 0x9F;
constexpr uint8_t kAllParameters = 127;

// The writes go straight in (the script's setParameter), or through the instance tracker
// (setOthersParameter addressed to the instance's own OSC index).
enum class Path { Script, Tracker, Osc };

std::string BadValueScript(Path path) {
    std::string values;
    for (const BadValue& b : kBadValues) values += std::string(b.lua) + ", ";
    const std::string write =
        path == Path::Tracker
            ? "local offset = getParameterID(\"OSC Port Offset\")\n"
              "local function write(p, v, me) pcall(setOthersParameter, me, p, v) end\n"
            : "local function write(p, v) pcall(setParameter, p, v) end\n";
    return "-- Written by the validation: note-ons on channel 16 write bad native values.\n"
           "local bad = { " + values + "}\n"
           "-- A refused value raises an error; the other writes of the event still go ahead.\n" +
           write +
           "requestAllNoteOn(function(channel, note, velocity)\n"
           "  if channel ~= 16 or bad[velocity] == nil then return end\n"
           "  local me = offset and getParameter(offset)\n"
           "  if note == " + std::to_string(kAllParameters) + " then\n"
           "    for p = 0, getNumParameters() - 1 do write(p, bad[velocity], me) end\n"
           "  else\n"
           "    write(note, bad[velocity], me)\n"
           "  end\n"
           "end)\n";
}

class BadValueRun {
public:
    BadValueRun(ValidateContext& context, ValidateInstance& instance, Path path)
        : m_context(context),
          m_instance(instance),
          m_plugin(instance.plugin()),
          m_path(path),
          m_stream(context, instance, SignalKind::Noise, context.sectionSeed(), kBlock),
          m_features(context.features()) {
        const int programs = int(m_plugin.effect()->numPrograms);
        m_badProgram = 0;
        m_recoveryProgram = programs > 1 ? 1 : 0;
        m_plugin.setProgram(m_badProgram);
        for (int p = 0; p < m_plugin.effect()->numParams; ++p)
            m_saved.push_back(m_plugin.getParameter(p));
        if (path == Path::Osc) {
            m_port = context.environment().oscBasePort() + kOscOffset;
            m_saved[size_t(m_features.oscOffset)] = NormalisedOscOffset(kOscOffset);
            m_sentinels[0] = m_plugin.findParameter("LFO 2 Spread");
            m_sentinels[1] = m_plugin.findParameter("LFO 1 Spread");
        }
    }

    const char* pathName() const {
        switch (m_path) {
            case Path::Script: return "the script";
            case Path::Tracker: return "the instance tracker";
            case Path::Osc: return "OSC";
        }
        return "?";
    }

    bool ready(std::string& reason) const {
        if (m_path == Path::Tracker && m_features.oscOffset < 0) {
            reason = "no \"OSC Port Offset\" to address the instance by";
            return false;
        }
        if (m_path == Path::Osc && (m_sentinels[0] < 0 || m_sentinels[1] < 0)) {
            reason = "no \"LFO 1 Spread\" and \"LFO 2 Spread\" to confirm OSC delivery with";
            return false;
        }
        if (m_path == Path::Osc && !m_client.ok()) {
            reason = "no UDP socket for the OSC client";
            return false;
        }
        return true;
    }

    /// One parameter (or all of them) set to one bad value, then the recovery. Answers
    /// false when the run cannot go on.
    bool Pair(int parameter, int bad) {
        const std::string target =
            parameter == kAllParameters ? "every parameter" : "\"" + m_plugin.parameterName(parameter) + "\"";
        // Scripts write doubles; OSC carries the float nearest to the value, shown as sent.
        char value[32];
        if (m_path == Path::Osc)
            std::snprintf(value, sizeof value, "%.9g", double(kBadValues[bad].osc));
        else
            std::snprintf(value, sizeof value, "%s", kBadValues[bad].name);
        const std::string what = target + " = " + value + " through " + pathName();
        m_plugin.setProgram(m_badProgram);
        if (m_path == Path::Osc && !ClosePort(what)) return false;
        for (size_t p = 0; p < m_saved.size(); ++p) m_plugin.setParameter(int(p), m_saved[p]);
        const std::vector<float> before = Values();
        if (!Deliver(parameter, bad, what)) return false;
        if (kBadValues[bad].refused()) {
            ++m_refused;
            CheckUnchanged(parameter, before, what);
        } else if (!m_checkedDelivery && parameter != kAllParameters) {
            // The first finite write shows whether the writes arrive at all.
            m_checkedDelivery = true;
            if (!m_context.Check(!Same(m_plugin.getParameter(parameter), before[size_t(parameter)]),
                                 what + ": the value did not reach the effect"))
                return false;
        }
        // Finite, not bounded: a finite value far outside the range may make it loud. A
        // failure is counted and the pair goes on, so that every other pair is still tried.
        if (!m_stream.Block(kBlock, what + ", the block right after", OutputCheck::Finite) ||
            !m_stream.Run(long(kRate * kInForceSeconds) - kBlock, kBlock, what + ", in force",
                          OutputCheck::Finite))
            ++m_nonFinite;

        m_plugin.setProgram(m_recoveryProgram);
        const std::string recovered = what + ", then program " + std::to_string(m_recoveryProgram) +
                                      " \"" + m_plugin.programName() + "\"";
        if (!m_stream.Run(long(kRate * kSettleSeconds), kBlock, recovered, OutputCheck::None))
            return false;
        char later[48];
        std::snprintf(later, sizeof later, " %.1f s later", kSettleSeconds);
        if (!m_stream.Run(long(kRate * kJudgedSeconds), kBlock, recovered + later)) ++m_unrecovered;
        ++m_pairs;
        return true;
    }

    int pairs() const { return m_pairs; }
    int refused() const { return m_refused; }
    int nonFinite() const { return m_nonFinite; }
    int unrecovered() const { return m_unrecovered; }

private:
    static constexpr int kOscOffset = 20;

    std::vector<float> Values() const {
        std::vector<float> values;
        for (int p = 0; p < m_plugin.effect()->numParams; ++p) values.push_back(m_plugin.getParameter(p));
        return values;
    }

    // Bit for bit, so that a NaN that was there already counts as unchanged.
    static bool Same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    void CheckUnchanged(int parameter, const std::vector<float>& before, const std::string& what) {
        for (int p = 0; p < int(before.size()); ++p) {
            if (p == m_sentinel || (p != parameter && parameter != kAllParameters)) continue;
            const float now = m_plugin.getParameter(p);
            if (!Same(now, before[size_t(p)]))
                m_context.Fail(what + ": a value that is not finite was stored (parameter " +
                               std::to_string(p) + " reads " + std::to_string(now) + ", was " +
                               std::to_string(before[size_t(p)]) + "); it must be refused");
        }
    }

    // A copy of the last pair's writes that a resend left in the socket would otherwise land
    // on this pair's values: they go with the socket.
    bool ClosePort(const std::string& what) {
        m_plugin.setParameter(m_features.oscOffset, NormalisedOscOffset(0));
        return m_context.Check(WaitFor([&] { return !procfs::UdpPortBound(m_port); }, kDeliveryLimitSeconds),
                               what + ": \"OSC Port Offset\" 0 left port " + std::to_string(m_port) +
                                   " open for " + std::to_string(int(kDeliveryLimitSeconds)) + " s");
    }

    bool Deliver(int parameter, int bad, const std::string& what) {
        const int count = m_plugin.effect()->numParams;
        if (m_path != Path::Osc) {
            // Handled at once: the scripts' callbacks run inside processEvents.
            ValidateEvents events;
            events.AddMidi(0, kNoteOnChannel16, uint8_t(parameter), uint8_t(bad + 1));
            events.Send(m_instance.effect());
            return true;
        }
        // The server task reads packets in order: once a later write of a sentinel shows,
        // the bad writes before it have been handled. The port was just reopened, and what
        // arrives meanwhile is lost, also from the middle of a round: the first round whose
        // mark shows proves the socket open, and a second one then arrives whole.
        const int sentinel = m_sentinels[0] == parameter ? m_sentinels[1] : m_sentinels[0];
        m_sentinel = sentinel;
        bool delivered = true;
        for (int round = 0; round < 2 && delivered; ++round) {
            const float mark = float(1 + (2 * m_pairs + round) % 997) / 1000.0f;
            delivered = WaitFor(
                [&] {
                    for (int p = 0; p < count; ++p)
                        if (p == parameter || (parameter == kAllParameters && p != sentinel))
                            m_client.Send(m_port, ValidateOscClient::SetMessage(p, kBadValues[bad].osc));
                    m_client.Send(m_port, ValidateOscClient::SetMessage(sentinel, mark));
                    return WaitFor(
                        [&] { return std::fabs(m_plugin.getParameter(sentinel) - mark) < 1e-6f; }, 0.05);
                },
                kDeliveryLimitSeconds);
        }
        return m_context.Check(delivered, what + ": the OSC server did not apply /set on port " +
                                              std::to_string(m_port) + " within " +
                                              std::to_string(int(kDeliveryLimitSeconds)) + " s");
    }

    ValidateContext& m_context;
    ValidateInstance& m_instance;
    Plugin& m_plugin;
    Path m_path;
    ValidateStream m_stream;
    const ValidateFeatures& m_features;
    ValidateOscClient m_client;
    int m_badProgram = 0, m_recoveryProgram = 0;
    std::vector<float> m_saved;  // the bad program's normalised values, restored before each pair
    int m_port = 0;
    int m_sentinels[2] = {-1, -1};
    int m_sentinel = -1;  // the one the last OSC delivery confirmed itself with
    bool m_checkedDelivery = false;
    int m_pairs = 0, m_refused = 0, m_nonFinite = 0, m_unrecovered = 0;
};

void RunPath(ValidateContext& context, PluginModule& module, Path path) {
    ValidateInstance instance(context, module, kRate, kBlock);
    if (!instance.ok()) return;
    BadValueRun run(context, instance, path);
    std::string reason;
    if (!run.ready(reason)) {
        context.Figure(std::string("through ") + run.pathName() + ": not run, " + reason);
        return;
    }
    const int parameters = instance.effect()->numParams;
    for (int p = 0; p <= parameters; ++p)
        for (int b = 0; b < kBadCount; ++b)
            if (!run.Pair(p == parameters ? kAllParameters : p, b)) return;
    context.Figure(std::string("through ") + run.pathName() + ": " + std::to_string(run.pairs()) +
                   " writes of " + std::to_string(kBadCount) + " bad values to each of " +
                   std::to_string(parameters) + " parameters and to all at once; " +
                   std::to_string(run.refused()) + " were not finite and refused, " +
                   std::to_string(run.nonFinite()) + " gave non-finite output while in force, " +
                   std::to_string(run.unrecovered()) + " did not recover");
}

}  // namespace

void ValidateBadValues(ValidateContext& context) {
    PluginModule* module = context.module();
    if (!module) return;
    const ValidateFeatures features = context.features();
    if (!features.scripting && !features.osc) {
        context.Skip("native values cannot be set: " + features.noScriptingReason + "; " +
                     features.noOscReason);
        return;
    }
    if (features.scripting) {
        for (const Path path : {Path::Script, Path::Tracker}) {
            context.environment().InstallScript("validation_bad_values.lua", BadValueScript(path));
            RunPath(context, *module, path);
            context.environment().ClearScripts();
        }
    } else {
        context.Figure("through scripts: not run, " + features.noScriptingReason);
    }
    if (features.osc) {
        context.ExpectOutput("the module's \"error while parsing message: /set: …\" lines, one for "
                             "each refused value");
        RunPath(context, *module, Path::Osc);
    } else {
        context.Figure("through OSC: not run, " + features.noOscReason);
    }
}

}  // namespace host
