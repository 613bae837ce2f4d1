// soravel-host run: keeps one instance of a plug-in alive in real time, as a host does
// during playback, so that its remote control and its scripts can be used without a DAW.
#pragma once

#include <string>
#include <vector>

namespace host {

/// `words` follow the command name; answers the process exit code.
int RunLive(const std::vector<std::string>& words);

}  // namespace host
