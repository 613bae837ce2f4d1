// What a module offers beyond processing, found by trying it: scripts in the scripts folder
// that run at instantiation, and an OSC server that opens the port parameter 18 selects.
// Sections that need one of them skip with the reason recorded here when it is missing.
#pragma once

#include <string>

namespace host {

class ValidateContext;

struct ValidateFeatures {
    // Parameter indices found by name; -1 when the module has no such parameter.
    int mix = -1;
    int dryMix = -1;
    int oscOffset = -1;

    bool scripting = false;
    std::string noScriptingReason;
    std::string luaVersion;  // the scripts' _VERSION

    bool osc = false;
    std::string noOscReason;
};

/// The offsets 1..kMaxOscOffset of "OSC Port Offset" are sane for every module that has it.
constexpr int kMaxOscOffset = 100;

/// One instance with a marker script in the (emptied) scripts folder; then parameter 18 is
/// set and the UDP port it names is watched. The scripts folder is left empty.
ValidateFeatures ProbeFeatures(ValidateContext& context);

/// The normalised value that selects an OSC port offset (the parameter runs 0..100).
float NormalisedOscOffset(int offset);

}  // namespace host
