/*
 * Publishes a library's functions as Lua globals, each closure carrying the library's address,
 * from which a running function recovers the context.
 */
#include "midi/ScriptLibrary.h"

#include <cstring>

#include <lua.hpp>

namespace Wz {

namespace {

void Define(lua_State* L, ScriptLibrary* library, const ScriptFunction& f) {
    lua_pushlightuserdata(L, library);
    lua_pushcclosure(L, f.function, 1);
    lua_setglobal(L, f.name);
}

}  // namespace

void ScriptLibrary::Register(lua_State* L) {
    for (const ScriptFunction& f : functions) Define(L, this, f);
}

void ScriptLibrary::Register(lua_State* L, const char* name) {
    for (const ScriptFunction& f : functions)
        if (std::strcmp(f.name, name) == 0) Define(L, this, f);
}

void* ScriptLibrary::Context(lua_State* L) {
    // Upvalue 1 is the record Define pushed; context is read at each call, so clearing it reaches
    // closures already defined.
    const auto* library = static_cast<const ScriptLibrary*>(lua_touserdata(L, lua_upvalueindex(1)));
    return library ? library->context : nullptr;
}

}  // namespace Wz
