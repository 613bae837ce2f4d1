// The default skin as the build leaves it: the numbers file, the images in the plug-in
// bundle's Resources/ folder, and a way to run the build's own tools.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ShaderModel.h"

namespace skintest {

/// NAME → value from the numbers file the generator wrote; fails the test if unreadable.
std::map<std::string, std::string> SkinNumbers();
/// A number from it, as a float; fails the test if it is missing or not a number.
float SkinNumber(const std::string& name);

/// The built bundle's Resources/ folder.
std::string SkinResources();
/// The image the numbers file names under `placeholder` (KNOB_IMAGE ...), decoded.
Texture SkinImage(const std::string& placeholder);

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output and error together
};
/// Runs a program (no shell) and waits for it.
CommandResult RunCommand(const std::vector<std::string>& args);

}  // namespace skintest
