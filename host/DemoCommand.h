// soravel-host demo: the built-in demo signal through several factory programs of a
// plug-in, one WAV file per program, beside the dry signal for comparison.
#pragma once

#include <string>
#include <vector>

namespace host {

/// `words` follow the command name; answers the process exit code.
int RunDemo(const std::vector<std::string>& words);

/// A program name as a file name: letters, digits, '_' and '.' kept, every other run of
/// characters one '-', nothing that starts like an option or a hidden file
/// ("With Feedback" → "With-Feedback").
std::string SafeFileName(const std::string& name);

}  // namespace host
