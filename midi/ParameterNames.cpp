/*
 * Maps the parameter table's names to indices and leaves the map's address in the Lua registry,
 * where script functions fetch it to resolve a name.
 */
#include "midi/ParameterNames.h"

#include <cstring>
#include <string_view>

#include <lua.hpp>

namespace Wz {

namespace {

constexpr size_t kNameBytes = 100;  // the table's names are ASCII, well below this

}  // namespace

ParameterNames::ParameterNames(ParamTable params) {
    // When a name occurs twice, emplace keeps the lower index.
    for (int i = 0; i < kNumParams; ++i)
        m_indices.emplace(std::string(params[i].name, strnlen(params[i].name, kNameBytes - 1)), i);
}

void ParameterNames::Store(lua_State* L, const char* key) {
    lua_pushlightuserdata(L, const_cast<char*>(key));
    lua_pushlightuserdata(L, this);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

int ParameterNames::Find(lua_State* L, const char* key, const char* name) {
    // The registry matches the key's address, not its text, so Store must have run on this state
    // with the same pointer.
    lua_pushlightuserdata(L, const_cast<char*>(key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    const auto* names = static_cast<const ParameterNames*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    const auto it = names->m_indices.find(std::string_view(name));
    if (it == names->m_indices.end()) return luaL_error(L, "parameter not found: '%s'", name);
    return it->second;
}

}  // namespace Wz
