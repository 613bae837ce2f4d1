/*
 * Covers both ends of a marker file: the Lua source that creates it and the C++ side that looks
 * for it afterwards.
 */
#include "host/validate/ValidateLuaScripts.h"

#include <fstream>

namespace host {

std::string LuaString(const std::string& text) {
    // For "a]]b" the level grows to one sign, giving [=[a]]b]=].
    std::string level;
    while (text.find("]" + level + "]") != std::string::npos) level += '=';
    // A newline right after the opening bracket would be dropped by Lua: none is added.
    return "[" + level + "[" + text + "]" + level + "]";
}

std::string MarkerScript(const std::string& markerPath) {
    return "-- Written by the validation: proves that this folder's scripts run.\n"
           "local marker = io.open(" + LuaString(markerPath) + ", \"w\")\n"
           "if marker then\n"
           "  marker:write(_VERSION, \"\\n\")\n"
           "  marker:close()\n"
           "end\n";
}

std::string ReadMarker(const std::string& markerPath) {
    std::ifstream in(markerPath);
    std::string line;
    if (!in || !std::getline(in, line)) return "";
    // A blank line must differ from a missing file, which ProbeFeatures takes as no scripting.
    return line.empty() ? std::string("(empty)") : line;
}

}  // namespace host
