/*
 * Converts and writes a script's arguments one at a time, so an error at the third leaves the
 * first two already written.
 */
#include "midi/LuaPrint.h"

#include <cstdio>

#include <lua.hpp>

namespace Wz {

int LuaPrint(lua_State* L) {
    const int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        const char* text = lua_tostring(L, -1);
        if (!text) return luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
        if (i > 1) std::fputs("\t", stdout);
        std::fputs(text, stdout);
        // Puts tostring back on top, where the next round's index -1 expects it.
        lua_pop(L, 1);
    }
    std::fputs("\n", stdout);
    return 0;
}

}  // namespace Wz
