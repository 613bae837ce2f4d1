/*
 * Copies two constant tables, one of booleans and one of numbers, into a Lua state's globals, so a
 * further global of either type needs just another row.
 */
#include "midi/BuildGlobals.h"

#include <lua.hpp>

#include "adaptor/ProductVersion.h"

namespace Wz {

namespace {

// The flags describe this build: scripts that test isMac must not take a Mac path here.
struct GlobalFlag {
    const char* name;
    bool value;
};
constexpr GlobalFlag kPlatformFlags[] = {
    {"isMac", false}, {"isWin", false}, {"isVST", true}, {"isAU", false}, {"isLinux", true},
};

using soravel::kDotVersion;
using soravel::kMajorVersion;
using soravel::kMinorVersion;
struct GlobalNumber {
    const char* name;
    lua_Number value;
};
// The combined version puts 2, 3, 4 at 20304; it orders correctly while the minor and dot numbers
// stay below 100.
constexpr GlobalNumber kVersionNumbers[] = {
    {"majorVersion", kMajorVersion},
    {"minorVersion", kMinorVersion},
    {"dotVersion", kDotVersion},
    {"version", kMajorVersion * 10000 + kMinorVersion * 100 + kDotVersion},
};

}  // namespace

// Each lua_setglobal pops the value pushed before it, leaving the stack as it was.
void DefineBuildGlobals(lua_State* L) {
    for (const GlobalFlag& g : kPlatformFlags) {
        lua_pushboolean(L, g.value);
        lua_setglobal(L, g.name);
    }
    for (const GlobalNumber& g : kVersionNumbers) {
        lua_pushnumber(L, g.value);
        lua_setglobal(L, g.name);
    }
}

}  // namespace Wz
