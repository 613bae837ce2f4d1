// soravel-host edit: opens a plug-in's editor in a window of its own, with the instance
// processing in real time as `run` keeps it, for a person to use; or writes one settled
// frame of it to a PNG file and exits.
#pragma once

#include <string>
#include <vector>

namespace host {

/// `words` follow the command name; answers the process exit code.
int RunEdit(const std::vector<std::string>& words);

}  // namespace host
