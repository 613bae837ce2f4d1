/*
 * Ties script globals to their library record through one upvalue, read back when they run.
 */
#include "midi/ScriptLibrary.h"

#include <lua.hpp>

namespace Wz {

void ScriptLibrary::Register(lua_State* L) {
    for (const ScriptFunction& f : functions) {
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, f.function, 1);
        lua_setglobal(L, f.name);
    }
}

void* ScriptLibrary::Context(lua_State* L) {
    const auto* library = static_cast<const ScriptLibrary*>(lua_touserdata(L, lua_upvalueindex(1)));
    // Read at each call, so nulling the context reaches closures already registered.
    return library ? library->context : nullptr;
}

}  // namespace Wz
