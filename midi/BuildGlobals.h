// The globals every script state of the plug-in defines, the MIDI engine's and the layout
// script's alike: flags that describe this build and the product's version numbers.
#pragma once

struct lua_State;

namespace Wz {

/// State set-up, inside a protected call (raises only when out of memory).
void DefineBuildGlobals(lua_State* L);

}  // namespace Wz
