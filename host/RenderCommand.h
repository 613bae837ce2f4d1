// soravel-host render: an audio file, or the built-in demo signal, through a plug-in into
// a stereo 32-bit float WAV file, with a program and parameter overrides.
#pragma once

#include <string>
#include <vector>

#include "host/CommandLine.h"
#include "host/OfflineRender.h"

namespace host {

/// `words` follow the command name; answers the process exit code.
int RunRender(const std::vector<std::string>& words);

/// The processing options render and demo share: --rate, --block, --tail.
std::vector<OptionDefinition> ProcessingOptionDefinitions();
/// Throws UsageError for values out of range.
RenderOptions ProcessingOptions(const CommandLine& line);
/// --rate, when given; throws UsageError for values out of range.
std::optional<double> RequestedRate(const CommandLine& line);

}  // namespace host
