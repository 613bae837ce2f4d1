// Argument checks and registration shared by the layout script's functions and the view's.
#pragma once

#include <cstddef>

#include <lua.hpp>

namespace Wz {

inline float CheckFloat(lua_State* L, int arg) { return float(luaL_checknumber(L, arg)); }

// Texts must be Lua strings, not numbers that Lua would turn into texts.
inline const char* CheckText(lua_State* L, int arg) {
    if (lua_type(L, arg) != LUA_TSTRING) luaL_typerror(L, arg, "string");
    return lua_tostring(L, arg);
}

// Each function of the table as a global of the state, under its name.
template <std::size_t N>
void RegisterGlobals(lua_State* L, const luaL_Reg (&functions)[N]) {
    for (const luaL_Reg& function : functions) {
        lua_pushcfunction(L, function.func);
        lua_setglobal(L, function.name);
    }
}

}  // namespace Wz
