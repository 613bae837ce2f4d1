// What a render asks of the effect before the first block: a program, chosen by number or
// name, and parameter overrides in native units or normalised, applied in the order given.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/CommandLine.h"
#include "host/PluginLoader.h"

namespace host {

struct ParameterOverride {
    std::string name;
    std::string value;
    bool normalised = false;  // from --set-normalized: the 0..1 value the host sends
};

struct PluginSettings {
    std::optional<std::string> program;
    std::vector<ParameterOverride> overrides;

    /// From --program, --set "Name=value" and --set-normalized "Name=0.25"; a malformed
    /// override is a UsageError.
    static PluginSettings FromCommandLine(const CommandLine& line);

    struct Applied {
        std::string program;                  // "5 "Stereo Delay"", whether chosen or not
        std::vector<std::string> parameters;  // "Feedback = 80.00 % (normalised 0.727273)"
        std::vector<std::string> notes;       // values asked for outside what is shown
    };
    /// Selects the program, then sets each override; stops at the first that fails.
    std::optional<Applied> apply(const Plugin& plugin, std::string& error) const;
};

/// A program by its number (as `info` lists them) or its name, case ignored when nothing
/// matches exactly; nullopt with `error` when there is none.
std::optional<int> ResolveProgram(const Plugin& plugin, const std::string& choice,
                                  std::string& error);
/// A parameter by name, case ignored when nothing matches exactly.
std::optional<int> ResolveParameter(const Plugin& plugin, const std::string& name,
                                    std::string& error);

}  // namespace host
