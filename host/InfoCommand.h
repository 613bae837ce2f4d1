// soravel-host info: what a module says about itself: identity, abilities, every
// parameter with its current display and every program name.
#pragma once

#include <string>
#include <vector>

namespace host {

/// `words` follow the command name; answers the process exit code.
int RunInfo(const std::vector<std::string>& words);

}  // namespace host
