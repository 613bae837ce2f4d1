// The scripts' print, in place of the base library's: the MIDI script state and the GUI
// script state both use it.
#pragma once

struct lua_State;

namespace Wz {

/// A Lua C function (any script thread): each argument through the global tostring, looked
/// up afresh at every call, separated by tabs and ended by a newline on the standard output.
int LuaPrint(lua_State* L);

}  // namespace Wz
