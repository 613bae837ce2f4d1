// Pieces of the Lua scripts the validation puts into the module's scripts folder.
#pragma once

#include <string>

namespace host {

/// A Lua string literal holding the text unchanged (a long bracket no text can close).
std::string LuaString(const std::string& text);

/// A script that writes the scripts' _VERSION and a line end into the marker file when it
/// runs, i.e. at instantiation.
std::string MarkerScript(const std::string& markerPath);

/// Reads the first line a marker script wrote; empty when the file does not exist.
std::string ReadMarker(const std::string& markerPath);

}  // namespace host
