// The scripting path end to end, as a user meets it: scripts of the scripts folder run at
// instantiation (a broken one beside them does not stop them), see the module's own Lua,
// react to MIDI by setting parameters (also after a callback that raised an error), and
// their timers fire on the module's timer thread.
#include <cmath>
#include <fstream>

#include "host/validate/ValidateContext.h"
#include "host/validate/ValidateEnvironment.h"
#include "host/validate/ValidateEvents.h"
#include "host/validate/ValidateInstance.h"
#include "host/validate/ValidateLuaScripts.h"
#include "host/validate/ValidateSections.h"
#include "host/validate/ValidateStream.h"
#include "host/validate/ValidateWait.h"

namespace host {

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;
// Bounds the wait for a timer requested at 0.02 s. WaitFor returns as soon as the value is seen,
// so a passing run does not use up the limit.
constexpr double kTimerLimitSeconds = 5.0;
constexpr const char* kExpectedLua = "Lua 5.1";

// Parameters whose native range is 0..1, so normalised and native values are the same.
constexpr const char* kByController = "LFO 1 Depth";
// Each trigger sets a parameter of its own, so a value read back tells which callback ran.
constexpr const char* kByNote = "LFO 2 Depth";
constexpr const char* kByTimer = "LFO 2 Spread";
// Exact in binary and in the six decimals of std::to_string ("0.750000"), so the script's number
// equals this one.
constexpr float kTimerValue = 0.75f;

// Builds the script text. The three facts are written and the file closed before any callback is
// requested, so the marker is complete once the script has run. The controller callback names its
// parameter, while the note and timer callbacks get numbers spliced in, which exercises both ways
// of calling setParameter.
std::string ProbeScript(const std::string& marker, int byNote, int byTimer) {
    return "-- Written by the validation: the scripting interface from a user's script.\n"
           "local out = assert(io.open(" + LuaString(marker) + ", \"w\"))\n"
           "out:write(_VERSION, \"\\n\")\n"
           "out:write(tostring(getNumParameters()), \"\\n\")\n"
           "out:write(tostring(getParameterID(\"Delay Time\")), \"\\n\")\n"
           "out:close()\n"
           "requestCC(1, function(channel, controller, value)\n"
           "  setParameter(\"" + std::string(kByController) + "\", value / 127)\n"
           "end)\n"
           "requestAllNoteOn(function() error(\"a deliberate error in a callback\") end)\n"
           "requestNoteOn(61, function(channel, note, velocity)\n"
           "  setParameter(" + std::to_string(byNote) + ", velocity / 127)\n"
           "end)\n"
           "requestTimedCallback(0.02, function() setParameter(" + std::to_string(byTimer) + ", " +
           std::to_string(kTimerValue) + ") end)\n";
}

// A file that cannot be opened gives an empty list, which the caller reports as 0 lines. The final
// newline adds no empty entry.
std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

// Needs two instances in turn: the first supplies the parameter numbers that go into the script
// text, the second runs the installed scripts and then receives MIDI and audio.
void ValidateScripts(ValidateContext& context) {
    PluginModule* module = context.module();
    if (!module) return;
    const ValidateFeatures features = context.features();
    if (!features.scripting) {
        context.Skip(features.noScriptingReason);
        return;
    }
    int byController = -1, byNote = -1, byTimer = -1, delayTime = -1, parameters = 0;
    {
        // The inner scope destroys this instance before the scripts are installed, so it takes no
        // part in what they do.
        ValidateInstance probe(context, *module, kRate, kBlock);
        if (!probe.ok()) return;
        byController = probe.plugin().findParameter(kByController);
        byNote = probe.plugin().findParameter(kByNote);
        byTimer = probe.plugin().findParameter(kByTimer);
        delayTime = probe.plugin().findParameter("Delay Time");
        parameters = probe.effect()->numParams;
    }
    if (!context.Check(byController >= 0 && byNote >= 0 && byTimer >= 0 && delayTime >= 0,
                       "the module lacks the parameters the script sets"))
        return;

    const ValidateEnvironment& environment = context.environment();
    const std::string marker = environment.MarkerPath("scripts-probe");
    // The open parenthesis makes luaL_loadfile fail before anything runs; RunStartupScripts
    // reports that and goes on to the next path.
    environment.InstallScript("validation_broken.lua", "this is not a Lua chunk (\n");
    context.ExpectOutput("the module's \"@@@ failed to run file: …validation_broken.lua…\" line, "
                         "for a script broken on purpose");
    environment.InstallScript("validation_scripts.lua", ProbeScript(marker, byNote, byTimer));
    // Scripts are read while the instance is created, so both must be in the folder by now.
    ValidateInstance instance(context, *module, kRate, kBlock);
    // Comes before the check of the instance, so the folder is cleared on the early return too.
    environment.ClearScripts();
    if (!instance.ok()) return;
    Plugin& plugin = instance.plugin();
    ValidateStream stream(context, instance, SignalKind::Noise, context.sectionSeed(), kBlock);

    const std::vector<std::string> facts = Lines(marker);
    // Guards the indexing of facts[0] to facts[2] below; a script that stopped early leaves fewer
    // lines.
    if (!context.Check(facts.size() == 3, "the script beside a broken one did not run to its end "
                                          "(it wrote " + std::to_string(facts.size()) + " of 3 lines)"))
        return;
    context.Check(facts[0] == kExpectedLua,
                  "the scripts run in \"" + facts[0] + "\", not the module's own " + kExpectedLua);
    context.Check(facts[1] == std::to_string(parameters),
                  "getNumParameters() answered " + facts[1] + " for " + std::to_string(parameters));
    context.Check(facts[2] == std::to_string(delayTime),
                  "getParameterID(\"Delay Time\") answered " + facts[2] + " for " + std::to_string(delayTime));

    ValidateEvents events;
    events.AddMidi(0, 0xB0, 1, 64);   // CC 1 → parameter by name
    events.AddMidi(5, 0x90, 61, 100); // note 61: after the erroring all-notes callback
    // Taken as a note-on, this would make the callback overwrite 100/127 (about 0.787) with 0, and
    // the check of byNote would fail.
    events.AddMidi(9, 0x90, 61, 0);   // velocity 0 is a note-off: changes nothing
    // Sent ahead of the block they belong to; the offsets 0, 5 and 9 lie within its 128 frames.
    events.Send(instance.effect());
    if (!stream.Block(kBlock, "after MIDI into the scripts")) return;
    // 64/127 is about 0.5039. Lua divides in double and this line in float, so the tolerance
    // absorbs the rounding.
    context.Check(std::fabs(plugin.getParameter(byController) - 64.0f / 127.0f) < 1e-6f,
                  "CC 1 value 64 did not set \"" + std::string(kByController) +
                      "\" to 64/127 through the script (it reads " +
                      std::to_string(plugin.getParameter(byController)) + ")");
    // Dispatch runs the all-notes list before the callbacks for note 61, and CallCallback drops
    // the error, so this value shows that the later callback still ran.
    context.Check(std::fabs(plugin.getParameter(byNote) - 100.0f / 127.0f) < 1e-6f,
                  "note 61 velocity 100 did not set parameter " + std::to_string(byNote) +
                      " after an erroring callback (it reads " +
                      std::to_string(plugin.getParameter(byNote)) + ")");
    // Polled because the timer thread sets the value at a moment unrelated to the blocks processed
    // here.
    const bool fired = WaitFor([&] { return std::fabs(plugin.getParameter(byTimer) - kTimerValue) < 1e-6f; },
                               kTimerLimitSeconds);
    context.Check(fired, "the script's timer did not set \"" + std::string(kByTimer) + "\" within " +
                             std::to_string(int(kTimerLimitSeconds)) + " s");
    // One second of audio, 375 blocks of 128 frames. The result can be ignored because Block
    // records its failures in the context itself.
    stream.Run(long(kRate), kBlock, "processing after the scripts' changes");
}

}  // namespace host
