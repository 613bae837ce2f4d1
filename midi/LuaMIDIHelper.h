// The MIDI scripting engine of one effect instance: a Lua state in which midi.lua and the
// user's scripts run, the host's MIDI events handed to the callbacks those scripts
// requested, and the scripts' timers. Abstract: the effect's subclass keeps the GUI flags.
//
// Threads entering the state: the effect's constructor (LuaInit), the host's MIDI thread
// (HandleVstEvents), the timer thread (script timers) and the OSC server task (/exec,
// /call, /startNote, /stopNote). The script lock admits one at a time; the timer lock
// guards the timer tables only and is never held while Lua runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/CriticalRegion.h"
#include "platform/TimerService.h"

struct lua_State;
struct lua_Debug;
struct VstEvents;
class OrnuAuBase;

namespace Wz {

class OSCHelper;

/// Registry keys of the state (light userdata: the addresses of these texts).
extern const char kRefcon[];       // the helper
extern const char kParamLookup[];  // the parameter-name table

class LuaMIDIHelper {
public:
    static constexpr const char* kMetatableTagTimer = "Wz::LuaMIDIHelper::Timer";

    /// Interface thread (effect construction). Creates no Lua state.
    LuaMIDIHelper(OrnuAuBase* effect, OSCHelper* osc);
    /// Interface thread (effect destruction), no lock held: ends a running script, removes
    /// the timers (waiting for a running timer procedure), then closes the state.
    virtual ~LuaMIDIHelper();
    LuaMIDIHelper(const LuaMIDIHelper&) = delete;
    LuaMIDIHelper& operator=(const LuaMIDIHelper&) = delete;

    // ---- MIDI handlers --------------------------------------------------------------
    // Host's MIDI thread (through HandleVstEvents); notes also from the OSC server task.
    // Each takes the script lock for the whole dispatch. channel is 0..15; scripts see
    // channel + 1. deltaFrames is not passed on to scripts.
    virtual void HandleNoteOn(int channel, uint8_t note, uint8_t velocity, uint32_t deltaFrames);
    virtual void HandleNoteOff(int channel, uint8_t note, uint8_t velocity, uint32_t deltaFrames);
    /// Assembles NRPNs from controllers 99, 98, 6 and 38, then dispatches the controller.
    virtual void HandleControlChange(int channel, uint8_t controller, uint8_t value,
                                     uint32_t deltaFrames);
    virtual void HandlePitchWheel(int channel, uint8_t lsb, uint8_t msb, uint32_t deltaFrames);

    // ---- Questions the script functions ask (any script thread, script lock held) ----
    virtual bool isParameterUsed(int index);
    /// index 0..7, checked by every caller.
    virtual void setGUIBoolValue(int index, int value) = 0;
    virtual bool getGUIBoolValue(int index) const = 0;

    void HandlePolyPressure(int channel, uint8_t note, uint8_t pressure, uint32_t deltaFrames);
    void HandleChannelPressure(int channel, uint8_t pressure, uint32_t deltaFrames);
    void HandleProgramChange(int channel, uint8_t program);
    /// Host's MIDI thread (processEvents). Always answers 1.
    int HandleVstEvents(VstEvents* events);

    // ---- The Lua state ----------------------------------------------------------------
    /// Effect construction: creates the state and runs the scripts; later calls (any
    /// thread) answer the same state. Null when scripting is off (no Lua library).
    lua_State* LuaInit();
    /// Effect destruction (the destructor): closes the state under the script lock, which
    /// it waits for; nothing without a state.
    void LuaShutdown();
    /// Calls the function below the nargs arguments, no results; the caller's thread, under
    /// the script lock (taken here, re-entered when held). Answers the Lua status.
    int protectedPcall(int nargs);
    /// Effect destruction, idempotent; lua_sethook makes it safe while another thread runs
    /// the state. From now on a running script ends at its next instruction (a pcall in it
    /// cannot keep it alive; only an error handler of xpcall that never returns can, as Lua
    /// runs handlers of a hook's error without hooks) and no new entry happens. The effect
    /// calls it before it stops the OSC tasks; the destructor calls it first.
    void BeginShutdown();
    /// Any thread.
    bool ShuttingDown() const { return m_shuttingDown.load(std::memory_order_acquire); }
    /// The script lock, for the OSC server's own entries into the state.
    CriticalRegion& ScriptLock() { return m_luaLock; }
    /// Caller holds the script lock. True only for a function the scripts defined in Lua,
    /// or for the system's own script function still bound to name; never for a function
    /// of Lua's libraries (dofile, loadstring, require …), so no remote peer chooses a file
    /// for the plug-in to read or run.
    static bool IsRemoteCallable(lua_State* L, int index, const char* name);

    // ---- Helpers of the script functions (script lock held) ---------------------------
    /// "@@@ " and the formatted text on the standard output.
    static void LuaError(lua_State* L, const char* format, ...)
        __attribute__((format(printf, 2, 3)));
    static LuaMIDIHelper* getRefCon(lua_State* L);
    /// The index of the named parameter; raises "parameter not found: '%s'".
    static int getParam(lua_State* L, const char* name);
    /// A parameter reference argument: a number (or a text that reads as one) is the index,
    /// 0..18, else "parameter out of range: %d"; any other text is a name (getParam); any
    /// other value raises the library's "bad argument".
    static int CheckParameter(lua_State* L, int arg);

protected:
    OrnuAuBase* Effect() const { return m_effect; }

private:
    using CallbackList = std::vector<int>;  // registry references, in request order
    using CallbackKey = std::ptrdiff_t;     // lua_Integer: numbers keep their script value
    using CallbackMap = std::map<CallbackKey, CallbackList>;
    using ParamLookup = std::map<std::string, int, std::less<>>;
    // The error that ends every script once shutdown has begun.
    static constexpr const char* kInterrupted = "script interrupted: the plug-in is closing";

    struct ScriptFunction {
        const char* name;
        int (*function)(lua_State*);
    };

    // Runs the all-events list, then the list stored for number (when byNumber is given).
    void Dispatch(const CallbackList& all, const CallbackMap* byNumber, CallbackKey number,
                  std::initializer_list<int> args);
    void RunCallbacks(const CallbackList& list, std::initializer_list<int> args);
    void CallCallback(int ref, std::initializer_list<int> args);
    void DispatchNRPN(int channel);
    void RunStartupScripts(lua_State* L);

    static int SetUpState(lua_State* L);
    static void ShutdownHook(lua_State* L, lua_Debug* ar);

    // ---- Script functions, defined in LuaScriptFunctions.cpp --------------------------
    /// The script functions in the order LuaInit defines them, print (which replaces the
    /// base library's) first.
    static std::span<const ScriptFunction> ScriptFunctions();
    static int CheckIndicator(lua_State* L, int arg);
    static int RequestAll(lua_State* L, CallbackList LuaMIDIHelper::*list, const char* name);
    static int RequestNumbered(lua_State* L, CallbackMap LuaMIDIHelper::*map, const char* name);

    static int lua_setParameter(lua_State* L);
    static int lua_getParameter(lua_State* L);
    static int lua_getParameterID(lua_State* L);
    static int lua_getParameterMinMax(lua_State* L);
    static int lua_getParameterUnit(lua_State* L);
    static int lua_getParameterName(lua_State* L);
    static int lua_isParameterUsed(lua_State* L);
    static int lua_getNumParameters(lua_State* L);
    static int lua_sendOSC(lua_State* L);
    static int lua_setOthersParameter(lua_State* L);
    static int lua_getOthersParameter(lua_State* L);
    static int lua_requestAllNoteOn(lua_State* L);
    static int lua_requestAllNoteOff(lua_State* L);
    static int lua_requestAllCC(lua_State* L);
    static int lua_requestAllNRPN(lua_State* L);
    static int lua_requestAllProgramChange(lua_State* L);
    static int lua_requestAllPolyPressure(lua_State* L);
    static int lua_requestNoteOn(lua_State* L);
    static int lua_requestNoteOff(lua_State* L);
    static int lua_requestCC(lua_State* L);
    static int lua_requestNRPN(lua_State* L);
    static int lua_requestProgramChange(lua_State* L);
    static int lua_requestPolyPressure(lua_State* L);
    static int lua_requestPitchWheel(lua_State* L);
    static int lua_requestChannelPressure(lua_State* L);
    static int lua_time(lua_State* L);
    static int lua_requestTimedCallback(lua_State* L);
    static int lua_requestPeriodicCallback(lua_State* L);
    static int lua_cancelTimer(lua_State* L);
    static int lua_setGUIBoolValue(lua_State* L);
    static int lua_getGUIBoolValue(lua_State* L);
    static int lua_setOthersGUIBoolValue(lua_State* L);
    static int lua_getOthersGUIBoolValue(lua_State* L);
    static int lua_registerOSCPathForParameter(lua_State* L);
    static int lua_registerOSCPathForParameterNormalized(lua_State* L);

    // ---- Timers (LuaScriptFunctions.cpp) -------------------------------------------
    static int requestTimerCallback(lua_State* L, bool periodic);
    /// Timer thread.
    static void TimerProc(LuaMIDIHelper* helper, TimerHandle timer, bool periodic);
    static void PeriodicTimerProc(TimerHandle timer, void* user);
    static void OneShotTimerProc(TimerHandle timer, void* user);

    OrnuAuBase* m_effect;
    OSCHelper* m_osc;
    lua_State* m_lua = nullptr;  // written by LuaInit and LuaShutdown under the script lock
    CriticalRegion m_luaLock;

    // Changed by scripts and read by the dispatch, both under the script lock.
    CallbackList m_allNoteOn, m_allNoteOff, m_allCC, m_allNRPN, m_allProgramChange,
        m_allPolyPressure;
    CallbackMap m_noteOn, m_noteOff, m_cc, m_nrpn, m_programChange, m_polyPressure;
    CallbackList m_pitchWheel, m_channelPressure;
    // Controllers 98, 99, 38 and 6, shared by all channels. Written and read on the host's
    // MIDI thread; atomics because hosts may move that thread.
    std::atomic<int32_t> m_nrpnLsb{0}, m_nrpnMsb{0}, m_dataLsb{0}, m_dataMsb{0};
    // Set once a script has requested any MIDI callback (under the script lock); until then
    // the handlers return at once without the lock.
    std::atomic<bool> m_midiRequested{false};
    bool AnyMidiRequested() const { return m_midiRequested.load(std::memory_order_acquire); }

    // Under m_timerLock. m_timers: live timers and their callbacks. m_endedTimers: timers
    // that will call no script again but may still be installed or running (cancelled, or a
    // one-shot whose call is in progress); the destructor removes them too, which waits for
    // a running procedure.
    std::map<TimerHandle, int> m_timers;
    std::set<TimerHandle> m_endedTimers;
    CriticalRegion m_timerLock;

    std::unique_ptr<ParamLookup> m_paramLookup;  // while the state lives
    bool m_initialised = false;            // LuaInit ran; under the script lock
    std::atomic<bool> m_shuttingDown{false};
};

}  // namespace Wz
