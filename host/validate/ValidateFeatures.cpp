/*
 * Tries a module out once and records what it found, with a reason for each feature that is
 * missing. ProbeFeatures installs a marker script, creates an instance so that the script gets its
 * chance to run, and then reads the marker file. With the same instance still alive it moves the
 * OSC port and watches the system's UDP ports for the effect.
 */
#include "host/validate/ValidateFeatures.h"

#include "host/validate/ValidateContext.h"
#include "host/validate/ValidateEnvironment.h"
#include "host/validate/ValidateInstance.h"
#include "host/validate/ValidateLuaScripts.h"
#include "host/ProcFs.h"
#include "host/validate/ValidateWait.h"

namespace host {

namespace {

// Long enough for a server task that opens its socket after a wake-up on a loaded machine.
constexpr double kPortLimitSeconds = 5.0;

}  // namespace

// Offset 10 gives 0.1; the range is not checked here, so callers stay within 0 to kMaxOscOffset.
float NormalisedOscOffset(int offset) { return float(offset) / float(kMaxOscOffset); }

ValidateFeatures ProbeFeatures(ValidateContext& context) {
    ValidateFeatures features;
    // Both reasons start with this text because the two early returns below leave them as they
    // are.
    features.noScriptingReason = features.noOscReason = "the module could not be probed";
    PluginModule* module = context.module();
    if (!module) return features;

    const ValidateEnvironment& environment = context.environment();
    environment.ClearScripts();
    const std::string marker = environment.MarkerPath("features-probe");
    environment.InstallScript("validation_probe.lua", MarkerScript(marker));
    {
        ValidateInstance instance(context, *module, 44100.0f, 512);
        // Emptied before the ok() test, so that a failed instance leaves no script behind either.
        environment.ClearScripts();
        if (!instance.ok()) return features;
        Plugin& plugin = instance.plugin();
        features.mix = plugin.findParameter("Mix");
        features.dryMix = plugin.findParameter("Dry Mix");
        features.oscOffset = plugin.findParameter("OSC Port Offset");

        features.luaVersion = ReadMarker(marker);
        // A blank first line still counts as scripting, since ReadMarker turns it into "(empty)".
        features.scripting = !features.luaVersion.empty();
        features.noScriptingReason =
            features.scripting ? "" : "no script of " + environment.scriptsFolder() +
                                          " ran at instantiation: the module offers no scripting";

        if (features.oscOffset < 0) {
            features.noOscReason = "the module has no parameter named \"OSC Port Offset\"";
        } else {
            // An offset whose port nobody holds yet, so that a bound port means this instance.
            int offset = 1;
            while (offset < kMaxOscOffset &&
                   procfs::UdpPortBound(environment.oscBasePort() + offset))
                ++offset;
            // With the first two ports above the base taken, offset is 3 and the parameter is set
            // to 0.03.
            const int port = environment.oscBasePort() + offset;
            plugin.setParameter(features.oscOffset, NormalisedOscOffset(offset));
            features.osc = WaitFor([port] { return procfs::UdpPortBound(port); }, kPortLimitSeconds);
            features.noOscReason =
                features.osc ? "" : "setting \"OSC Port Offset\" to " + std::to_string(offset) +
                                        " opened no UDP port " + std::to_string(port) +
                                        ": the module offers no OSC server";
            plugin.setParameter(features.oscOffset, 0.0f);
        }
    }
    return features;
}

}  // namespace host
