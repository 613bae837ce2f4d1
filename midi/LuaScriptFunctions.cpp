// The functions the MIDI scripts call. Each runs on the thread that entered the state (the
// host's MIDI thread, the timer thread, the OSC server task, or the effect's constructor)
// inside that thread's hold of the script lock, and never takes the lock itself. Errors
// are Lua errors; with the C++ build of Lua they unwind through the lock guards here.

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include <lua.hpp>

#include "adaptor/OrnuAuBase.h"
#include "adaptor/OrnuInstanceTracker.h"
#include "adaptor/ParameterTable.h"
#include "midi/LuaMIDIHelper.h"
#include "midi/LuaPrint.h"
#include "platform/UpTime.h"

namespace Wz {

namespace {

constexpr int kNumIndicators = 8;  // GUI flags of the DataToGui record
constexpr size_t kParamNameMaxBytes = 63;

using Unsigned = std::make_unsigned_t<lua_Integer>;

// The unsigned test also refuses negative values; the text shows the value as given.
[[noreturn]] void RaiseOutOfRange(lua_State* L, const char* what, lua_Integer value) {
    luaL_error(L, "%s out of range: %s", what, std::to_string(value).c_str());
    __builtin_unreachable();
}

// A parameter value as a program stores it: a 32-bit float. A number beyond the float
// range would be stored as an infinity: it becomes NaN here, which the script's writers
// refuse like the infinities; finite values stay unclamped.
float ValueArgument(lua_State* L, int arg) {
    const lua_Number value = luaL_checknumber(L, arg);
    if (!(std::fabs(value) <= lua_Number(FLT_MAX))) return std::numeric_limits<float>::quiet_NaN();
    return float(value);
}

[[noreturn]] void RaiseNotFinite(lua_State* L) {
    luaL_error(L, "parameter value not finite");
    __builtin_unreachable();
}

const ParamInfo& Row(lua_State* L, int index) {
    return LuaMIDIHelper::getRefCon(L)->ParamInfos()[size_t(index)];
}

}  // namespace

std::span<const ScriptFunction> LuaMIDIHelper::ScriptFunctions() {
    static const ScriptFunction kFunctions[] = {
        {"print", &LuaPrint},
        {"setParameter", &lua_setParameter},
        {"getParameter", &lua_getParameter},
        {"getParameterID", &lua_getParameterID},
        {"getParameterMinMax", &lua_getParameterMinMax},
        {"getParameterUnit", &lua_getParameterUnit},
        {"getParameterName", &lua_getParameterName},
        {"isParameterUsed", &lua_isParameterUsed},
        {"getNumParameters", &lua_getNumParameters},
        {"setOthersParameter", &lua_setOthersParameter},
        {"getOthersParameter", &lua_getOthersParameter},
        {"requestAllNoteOn", &lua_requestAllNoteOn},
        {"requestAllNoteOff", &lua_requestAllNoteOff},
        {"requestAllCC", &lua_requestAllCC},
        {"requestAllNRPN", &lua_requestAllNRPN},
        {"requestAllProgramChange", &lua_requestAllProgramChange},
        {"requestAllPolyPressure", &lua_requestAllPolyPressure},
        {"requestNoteOn", &lua_requestNoteOn},
        {"requestNoteOff", &lua_requestNoteOff},
        {"requestCC", &lua_requestCC},
        {"requestNRPN", &lua_requestNRPN},
        {"requestProgramChange", &lua_requestProgramChange},
        {"requestPolyPressure", &lua_requestPolyPressure},
        {"requestPitchWheel", &lua_requestPitchWheel},
        {"requestChannelPressure", &lua_requestChannelPressure},
        {"time", &lua_time},
        {"requestTimedCallback", &lua_requestTimedCallback},
        {"requestPeriodicCallback", &lua_requestPeriodicCallback},
        {"cancelTimer", &lua_cancelTimer},
        {"setGUIBoolValue", &lua_setGUIBoolValue},
        {"getGUIBoolValue", &lua_getGUIBoolValue},
        {"setOthersGUIBoolValue", &lua_setOthersGUIBoolValue},
        {"getOthersGUIBoolValue", &lua_getOthersGUIBoolValue},
    };
    return kFunctions;
}

// ---- Argument rules ------------------------------------------------------------------

int LuaMIDIHelper::CheckParameter(lua_State* L, int arg) {
    if (lua_isnumber(L, arg)) {  // a number, or a text that reads as one
        const lua_Integer index = lua_tointeger(L, arg);
        if (Unsigned(index) >= Unsigned(kNumParams)) RaiseOutOfRange(L, "parameter", index);
        return int(index);
    }
    return getParam(L, luaL_checkstring(L, arg));
}

int LuaMIDIHelper::CheckIndicator(lua_State* L, int arg) {
    const lua_Integer index = luaL_checkinteger(L, arg);
    if (Unsigned(index) >= Unsigned(kNumIndicators)) RaiseOutOfRange(L, "indicator id", index);
    return int(index);
}

// ---- Parameters -----------------------------------------------------------------------

int LuaMIDIHelper::lua_setParameter(lua_State* L) {
    const int index = CheckParameter(L, 1);
    const float value = ValueArgument(L, 2);
    if (!getRefCon(L)->m_effect->ChangeParameter(index, value, ParameterSource::Script))
        RaiseNotFinite(L);
    return 0;
}

int LuaMIDIHelper::lua_getParameter(lua_State* L) {
    const int index = CheckParameter(L, 1);
    lua_pushnumber(L, getRefCon(L)->m_effect->GetCurrentProgram()->GetParameter(index));
    return 1;
}

int LuaMIDIHelper::lua_getParameterID(lua_State* L) {
    lua_pushinteger(L, getParam(L, luaL_checkstring(L, 1)));
    return 1;
}

int LuaMIDIHelper::lua_getParameterMinMax(lua_State* L) {
    const ParamInfo& info = Row(L, CheckParameter(L, 1));
    lua_pushnumber(L, info.minValue);
    lua_pushnumber(L, info.maxValue);
    return 2;
}

int LuaMIDIHelper::lua_getParameterUnit(lua_State* L) {
    lua_pushinteger(L, lua_Integer(Row(L, CheckParameter(L, 1)).unit));
    return 1;
}

int LuaMIDIHelper::lua_getParameterName(lua_State* L) {
    const char* name = Row(L, CheckParameter(L, 1)).name;
    lua_pushlstring(L, name, strnlen(name, kParamNameMaxBytes));
    return 1;
}

int LuaMIDIHelper::lua_isParameterUsed(lua_State* L) {
    const int index = CheckParameter(L, 1);
    lua_pushboolean(L, getRefCon(L)->isParameterUsed(index));
    return 1;
}

int LuaMIDIHelper::lua_getNumParameters(lua_State* L) {
    lua_pushinteger(L, kNumParams);
    return 1;
}

// ---- Other instances ---------------------------------------------------------------------

int LuaMIDIHelper::lua_setOthersParameter(lua_State* L) {
    const int oscIndex = int(lua_tointeger(L, 1));  // not a number: 0
    const int index = CheckParameter(L, 2);
    const float value = ValueArgument(L, 3);
    if (!OrnuInstanceTracker::SetParameterOnAllByOSCIndex(oscIndex, index, value))
        RaiseNotFinite(L);
    return 0;
}

int LuaMIDIHelper::lua_getOthersParameter(lua_State* L) {
    const int oscIndex = int(lua_tointeger(L, 1));
    const int index = CheckParameter(L, 2);
    lua_pushnumber(L, OrnuInstanceTracker::GetParameterFromAllByOSCIndex(oscIndex, index));
    return 1;
}

// ---- MIDI requests ---------------------------------------------------------------------

int LuaMIDIHelper::RequestAll(lua_State* L, CallbackList LuaMIDIHelper::*list, const char* name) {
    if (!lua_isfunction(L, 1)) return luaL_error(L, "first argument to %s() is not a function", name);
    lua_pushvalue(L, 1);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    LuaMIDIHelper* helper = getRefCon(L);
    (helper->*list).push_back(ref);
    helper->NoteMidiRequested();
    return 0;
}

int LuaMIDIHelper::RequestNumbered(lua_State* L, CallbackMap LuaMIDIHelper::*map, const char* name) {
    const lua_Integer number = luaL_checkinteger(L, 1);
    if (!lua_isfunction(L, 2)) return luaL_error(L, "second argument to %s() is not a function", name);
    lua_pushvalue(L, 2);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    LuaMIDIHelper* helper = getRefCon(L);
    (helper->*map)[number].push_back(ref);
    helper->NoteMidiRequested();
    return 0;
}

int LuaMIDIHelper::lua_requestAllNoteOn(lua_State* L) {
    return RequestAll(L, &LuaMIDIHelper::m_allNoteOn, "requestAllNoteOn");
}
int LuaMIDIHelper::lua_requestAllNoteOff(lua_State* L) {
    return RequestAll(L, &LuaMIDIHelper::m_allNoteOff, "requestAllNoteOff");
}
int LuaMIDIHelper::lua_requestAllCC(lua_State* L) {
    return RequestAll(L, &LuaMIDIHelper::m_allCC, "requestAllCC");
}
int LuaMIDIHelper::lua_requestAllNRPN(lua_State* L) {
    return RequestAll(L, &LuaMIDIHelper::m_allNRPN, "requestAllNRPN");
}
int LuaMIDIHelper::lua_requestAllProgramChange(lua_State* L) {
    return RequestAll(L, &LuaMIDIHelper::m_allProgramChange, "requestAllProgramChange");
}
int LuaMIDIHelper::lua_requestAllPolyPressure(lua_State* L) {
    return RequestAll(L, &LuaMIDIHelper::m_allPolyPressure, "requestAllPolyPressure");
}
int LuaMIDIHelper::lua_requestNoteOn(lua_State* L) {
    return RequestNumbered(L, &LuaMIDIHelper::m_noteOn, "requestNoteOn");
}
int LuaMIDIHelper::lua_requestNoteOff(lua_State* L) {
    return RequestNumbered(L, &LuaMIDIHelper::m_noteOff, "requestNoteOff");
}
int LuaMIDIHelper::lua_requestCC(lua_State* L) {
    return RequestNumbered(L, &LuaMIDIHelper::m_cc, "requestCC");
}
int LuaMIDIHelper::lua_requestNRPN(lua_State* L) {
    return RequestNumbered(L, &LuaMIDIHelper::m_nrpn, "requestNRPN");
}
int LuaMIDIHelper::lua_requestProgramChange(lua_State* L) {
    return RequestNumbered(L, &LuaMIDIHelper::m_programChange, "requestProgramChange");
}
int LuaMIDIHelper::lua_requestPolyPressure(lua_State* L) {
    return RequestNumbered(L, &LuaMIDIHelper::m_polyPressure, "requestPolyPressure");
}
int LuaMIDIHelper::lua_requestPitchWheel(lua_State* L) {
    return RequestAll(L, &LuaMIDIHelper::m_pitchWheel, "requestPitchWheel");
}
int LuaMIDIHelper::lua_requestChannelPressure(lua_State* L) {
    return RequestAll(L, &LuaMIDIHelper::m_channelPressure, "requestChannelPressure");
}

// ---- Time and timers -------------------------------------------------------------------

int LuaMIDIHelper::lua_time(lua_State* L) {
    lua_pushnumber(L, lua_Number(UpTimeNanoseconds()) * 1e-9);
    return 1;
}

int LuaMIDIHelper::lua_requestTimedCallback(lua_State* L) { return requestTimerCallback(L, false); }

int LuaMIDIHelper::lua_requestPeriodicCallback(lua_State* L) { return requestTimerCallback(L, true); }

int LuaMIDIHelper::requestTimerCallback(lua_State* L, bool periodic) {
    const lua_Number seconds = luaL_checknumber(L, 1);
    if (!lua_isfunction(L, 2))
        return luaL_error(L, "second argument to requestTimerCallback() is not a function");
    LuaMIDIHelper* self = getRefCon(L);
    lua_pushvalue(L, 2);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // The handle first: once the timer is installed nothing here may fail.
    auto* handle = static_cast<TimerHandle*>(lua_newuserdata(L, sizeof(TimerHandle)));
    *handle = 0;
    luaL_getmetatable(L, kMetatableTagTimer);
    lua_setmetatable(L, -2);
    bool refused = false;
    {
        // Installed and entered under one hold: a timer due at once finds its entry, and
        // the destructor, which sets the flag before it empties the table, misses none.
        std::lock_guard<CriticalRegion> hold(self->m_timerLock);
        refused = self->ShuttingDown();
        if (!refused) {
            *handle = InstallEventLoopTimer(seconds, periodic ? seconds : 0,
                                            periodic ? &PeriodicTimerProc : &OneShotTimerProc, self);
            if (*handle) self->m_timers.emplace(*handle, ref);
        }
    }
    if (refused) {
        lua_pushstring(L, kInterrupted);
        return lua_error(L);
    }
    return 1;
}

int LuaMIDIHelper::lua_cancelTimer(lua_State* L) {
    const TimerHandle timer = *static_cast<TimerHandle*>(luaL_checkudata(L, 1, kMetatableTagTimer));
    LuaMIDIHelper* self = getRefCon(L);
    std::lock_guard<CriticalRegion> hold(self->m_timerLock);
    // The timer leaves the event loop at its next call, on the timer thread. Removing it
    // here could wait for a running call of its procedure, which may itself be waiting for
    // the script lock this thread holds.
    if (self->m_timers.erase(timer) != 0) self->m_endedTimers.insert(timer);
    return 0;
}

void LuaMIDIHelper::PeriodicTimerProc(TimerHandle timer, void* user) {
    TimerProc(static_cast<LuaMIDIHelper*>(user), timer, true);
}

void LuaMIDIHelper::OneShotTimerProc(TimerHandle timer, void* user) {
    TimerProc(static_cast<LuaMIDIHelper*>(user), timer, false);
}

void LuaMIDIHelper::TimerProc(LuaMIDIHelper* self, TimerHandle timer, bool periodic) {
    bool live = false;
    {
        // The script lock before the look-up: a script that cancels this timer holds it, and
        // once cancelTimer has returned the callback must not run again. (Lock order: the
        // script lock, then the timer lock, as everywhere.)
        std::lock_guard<CriticalRegion> script(self->m_luaLock);
        int ref = 0;
        {
            std::lock_guard<CriticalRegion> hold(self->m_timerLock);
            const auto it = self->m_timers.find(timer);
            live = it != self->m_timers.end();
            if (!live) {
                self->m_endedTimers.erase(timer);
            } else {
                ref = it->second;
                if (!periodic) {
                    self->m_timers.erase(it);
                    self->m_endedTimers.insert(timer);  // until this call has returned
                }
            }
        }
        if (live) {
            ScriptEntry entry(*self, kTimerBudget);
            self->CallCallback(ref, {});
            if (!periodic) {
                std::lock_guard<CriticalRegion> hold(self->m_timerLock);
                self->m_endedTimers.erase(timer);
            }
        }
    }
    // Cancelled: the timer leaves the event loop now. On the timer thread removal waits for
    // nothing, and self is not touched any more.
    if (!live) RemoveEventLoopTimer(timer);
}

// ---- GUI flags ---------------------------------------------------------------------------

int LuaMIDIHelper::lua_setGUIBoolValue(lua_State* L) {
    const int index = CheckIndicator(L, 1);
    getRefCon(L)->setGUIBoolValue(index, lua_toboolean(L, 2));
    return 0;
}

int LuaMIDIHelper::lua_getGUIBoolValue(lua_State* L) {
    const int index = CheckIndicator(L, 1);
    lua_pushboolean(L, getRefCon(L)->getGUIBoolValue(index));
    return 1;
}

int LuaMIDIHelper::lua_setOthersGUIBoolValue(lua_State* L) {
    const int oscIndex = int(lua_tointeger(L, 1));
    const int index = CheckIndicator(L, 2);
    OrnuInstanceTracker::SetGUIBoolValueOnAllByOSCIndex(oscIndex, index, lua_toboolean(L, 3));
    return 0;
}

int LuaMIDIHelper::lua_getOthersGUIBoolValue(lua_State* L) {
    const int oscIndex = int(lua_tointeger(L, 1));
    const int index = CheckIndicator(L, 2);
    lua_pushboolean(L, OrnuInstanceTracker::GetGUIBoolValueFromAllByOSCIndex(oscIndex, index) != 0);
    return 1;
}

}  // namespace Wz
