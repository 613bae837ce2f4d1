// The script side of the OSC server: sendOSC for the MIDI and GUI script states, and the
// registration of OSC paths for parameters.
#include <cstring>
#include <string>
#include <vector>

#include <lua.hpp>

#include "adaptor/OrnuAuBase.h"
#include "midi/LuaMIDIHelper.h"
#include "osc/OSCHelper.h"
#include "osc/OSCReply.h"
#include "osc/OSCServer.h"

namespace Wz {

// The two registration functions fetch osc back through Context. sendOSC does not use it, so it
// works with a null osc too.
ScriptLibrary OSCHelper::ScriptFunctions(OSCHelper* osc) {
    static const ScriptFunction kFunctions[] = {
        {"sendOSC", &LuaSendOSC},
        {"registerOSCPathForParameter", &LuaRegisterPath},
        {"registerOSCPathForParameterNormalized", &LuaRegisterNormalizedPath},
    };
    return {kFunctions, osc};
}

int OSCHelper::LuaRegisterPath(lua_State* L) {
    if (auto* osc = static_cast<OSCHelper*>(ScriptLibrary::Context(L)))
        osc->RegisterOSCPathForParameter(L, false);
    return 0;
}

int OSCHelper::LuaRegisterNormalizedPath(lua_State* L) {
    if (auto* osc = static_cast<OSCHelper*>(ScriptLibrary::Context(L)))
        osc->RegisterOSCPathForParameter(L, true);
    return 0;
}

// The format is optional and matters just for 'i': sendOSC(url, path, "if", {1, 2}) sends int32 1
// and float 2.0, and without a format both go out as floats.
int OSCHelper::LuaSendOSC(lua_State* L) {
    const int nargs = lua_gettop(L);
    const char* url = luaL_checkstring(L, 1);
    const char* path = luaL_checkstring(L, 2);
    const char* format = nullptr;
    std::size_t formatLength = 0;
    int table = 0;
    if (nargs == 3) {
        luaL_checktype(L, 3, LUA_TTABLE);
        table = 3;
    } else if (nargs == 4) {
        format = luaL_checklstring(L, 3, &formatLength);
        luaL_checktype(L, 4, LUA_TTABLE);
        table = 4;
    }

    // Failures of the packet and socket layers are raised as script errors once their
    // objects are gone.
    std::string error;
    try {
        const IpEndpointName to = OSCReply::Endpoint(url);
        OSCReply message(path);
        const int count = table != 0 ? int(lua_objlen(L, table)) : 0;
        // Equal lengths keep format[i - 1] inside the text below: "if" with one table entry gives
        // 2 against 1 and is refused.
        if (format != nullptr && formatLength != std::size_t(count)) {
            error = "format string length mismatch in sendOSC";
        }
        // The first bad entry ends the loop, and since sending waits until after it, no partial
        // message leaves.
        for (int i = 1; error.empty() && i <= count; ++i) {
            lua_rawgeti(L, table, i);
            if (lua_isnil(L, -1))
                message.Args() << osc::OscNil;
            else if (lua_isnumber(L, -1) && format != nullptr && format[i - 1] == 'i')
                message.Args() << osc::int32(lua_tointeger(L, -1));
            else if (lua_isnumber(L, -1))
                message.Args() << float(lua_tonumber(L, -1));
            else if (lua_type(L, -1) == LUA_TSTRING)
                message.Args() << lua_tostring(L, -1);
            else
                error = "unhandled argument type return from call";
            lua_pop(L, 1);
        }
        if (error.empty()) message.SendTo(to);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!error.empty()) {
        lua_pushlstring(L, error.data(), error.size());
        return lua_error(L);
    }
    return 0;
}

// The references are all checked before the server sees the path, so one bad entry in the table
// registers nothing.
void OSCHelper::RegisterOSCPathForParameter(lua_State* L, bool normalized) {
    const char* path = luaL_checkstring(L, 1);
    std::vector<int> parameters;
    if (lua_istable(L, 2)) {
        const int count = int(lua_objlen(L, 2));
        for (int i = 1; i <= count; ++i) {
            lua_rawgeti(L, 2, i);
            // The pushed entry is passed by its absolute index, which stays valid if the callee
            // pushes values of its own.
            parameters.push_back(LuaMIDIHelper::CheckParameter(L, lua_gettop(L)));
            lua_pop(L, 1);
        }
    } else {
        parameters.push_back(LuaMIDIHelper::CheckParameter(L, 2));
    }

    std::vector<RegisteredPathParam> list;
    for (const int parameter : parameters) {
        // No range test is needed here, because CheckParameter raises an error for a bad
        // reference.
        const ParamInfo& info = m_effect->ParamInfos()[size_t(parameter)];
        // Normalized maps 0..1 onto the parameter's range: with minimum -12 and maximum 12 the
        // offset is -12 and the scale 24, so 0.5 sets 0. Otherwise offset 0 and scale 1 pass the
        // value through.
        if (normalized)
            list.push_back({parameter, info.minValue, info.maxValue - info.minValue});
        else
            list.push_back({parameter, 0.0f, 1.0f});
    }
    // Once the server has been left to a detached task the pointer is null, and the call ends
    // without registering or raising an error.
    if (m_server != nullptr && !m_server->AddRegisteredPath(path, std::move(list)))
        LuaMIDIHelper::LuaError(L, "inconsistent sizes in RegisterOSCPathForParameter\n");
}

}  // namespace Wz
