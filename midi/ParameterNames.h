// The names by which scripts reach parameters: the parameter table's names (ASCII, at most
// 99 characters each) with their indices. The MIDI engine's state and the layout script's
// each keep one under a registry key of their own.
#pragma once

#include <map>
#include <string>

#include "adaptor/ParameterTable.h"

struct lua_State;

namespace Wz {

class ParameterNames {
public:
    explicit ParameterNames(ParamTable params);

    /// State set-up: the registry entry under key (a light userdata of its address) becomes
    /// this map, which must outlive the state.
    void Store(lua_State* L, const char* key);
    /// Inside a script function: the index of name in the map stored under key; raises
    /// "parameter not found: '%s'".
    static int Find(lua_State* L, const char* key, const char* name);

private:
    std::map<std::string, int, std::less<>> m_indices;
};

}  // namespace Wz
