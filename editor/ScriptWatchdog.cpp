#include "editor/ScriptWatchdog.h"

#include <cstdio>

#include <lua.hpp>

#include "platform/UpTime.h"

namespace Wz {

namespace {

// Registry key (its address): the up-time at which the running call ends, absent between
// calls.
const char kDeadline[] = "Wzgui::kDeadline";
// How often a running script looks at the clock. The hook stays installed for the life of
// the state: coroutines inherit a hook only when they are made.
constexpr int kHookInstructions = 1000;

// The deadline of the running call, or 0 when none runs.
double Deadline(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(kDeadline));
    lua_rawget(L, LUA_REGISTRYINDEX);
    const double deadline = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return deadline;
}

void SetDeadline(lua_State* L, double deadline) {
    lua_pushlightuserdata(L, const_cast<char*>(kDeadline));
    if (deadline > 0)
        lua_pushnumber(L, deadline);
    else
        lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace

int ScriptWatchdog::ProtectedCall(lua_State* L, int nargs, int nresults) {
    const double outer = Deadline(L);
    const double own = double(UpTimeNanoseconds() + kLimitNanoseconds);
    SetDeadline(L, outer > 0 && outer < own ? outer : own);
    if (lua_gethook(L) != &Hook)
        lua_sethook(L, &Hook, LUA_MASKCOUNT, kHookInstructions);
    const int status = lua_pcall(L, nargs, nresults, 0);
    SetDeadline(L, outer);
    return status;
}

void ScriptWatchdog::Hook(lua_State* L, lua_Debug* ar) {
    const double deadline = Deadline(L);
    if (deadline <= 0 || double(UpTimeNanoseconds()) < deadline) {
        // A thread that an earlier ending left hooked at every instruction goes back to the
        // ordinary rate.
        if (lua_gethookcount(L) != kHookInstructions)
            lua_sethook(L, &Hook, LUA_MASKCOUNT, kHookInstructions);
        return;
    }
    // From now on at every instruction, so that a loop around a pcall still ends: the error
    // comes back as soon as control is outside that pcall.
    lua_sethook(L, &Hook, LUA_MASKCOUNT | LUA_MASKLINE, 1);
    // Where the script was, as Lua's own errors say it.
    char where[LUA_IDSIZE + 16] = "";
    if (lua_getinfo(L, "Sl", ar) != 0 && ar->currentline > 0)
        std::snprintf(where, sizeof where, "%s:%d: ", ar->short_src, ar->currentline);
    lua_pushfstring(L, "%s%s", where, kEndedText);
    lua_error(L);
}

}  // namespace Wz
