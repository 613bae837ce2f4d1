// The MIDI scripting engine of one effect instance: a Lua state in which midi.lua and the
// user's scripts run, the host's MIDI events handed to the callbacks those scripts
// requested, and the scripts' timers. Abstract: the effect's subclass keeps the GUI flags.
//
// Threads entering the state: the effect's constructor (LuaInit), the host's MIDI thread
// (HandleVstEvents), the timer thread (script timers) and the OSC server task (/exec,
// /call, /startNote, /stopNote). The script lock admits one at a time; the timer lock
// guards the timer tables only and is never held while Lua runs. Every entry has a time
// budget (midi/ScriptBudget.h).
//
// Made only as a LuaMIDIEngine (midi/LuaMIDIEngine.h), whose destructor stops the scripts
// before the subclass goes.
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

#include "midi/DeferredReport.h"
#include "midi/MidiBacklog.h"
#include "midi/ParameterNames.h"
#include "midi/ScriptBudget.h"
#include "adaptor/ParameterTable.h"
#include "midi/ScriptLibrary.h"
#include "platform/CriticalRegion.h"
#include "platform/TimerService.h"

struct lua_State;
struct lua_Debug;
struct VstEvents;
class OrnuAuBase;

namespace Wz {

template <class Helper>
class LuaMIDIEngine;

/// Registry keys of the state (light userdata: the addresses of these texts).
extern const char kRefcon[];       // the helper
extern const char kParamLookup[];  // the parameter-name table

class LuaMIDIHelper {
public:
    static constexpr const char* kMetatableTagTimer = "Wz::LuaMIDIHelper::Timer";

protected:
    /// Only LuaMIDIEngine makes one, so that every helper is the base of an engine.
    class ConstructionKey {
        ConstructionKey() = default;
        template <class>
        friend class LuaMIDIEngine;
    };

public:
    /// Interface thread (effect construction). Creates no Lua state. The effect outlives the
    /// helper. libraries: further script functions every state defines (the effect's wiring
    /// hands over the OSC server's); an owner whose context goes first detaches it
    /// (DetachLibrary) before it goes.
    LuaMIDIHelper(ConstructionKey, OrnuAuBase* effect,
                  std::initializer_list<ScriptLibrary> libraries = {});
    /// The engine has stopped everything (Shutdown) before this runs.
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
    /// Host's MIDI thread (processEvents). Always answers 1. Waits at most as long as
    /// kProcessEventsBudget for the script lock, and each callback runs within it; events
    /// it cannot deliver (the lock busy, or after a callback the budget ended) wait in a
    /// fixed backlog for the next call. Allocates and prints nothing of its own.
    int HandleVstEvents(VstEvents* events);

    // ---- The Lua state ----------------------------------------------------------------
    /// Effect construction: creates the state and runs the scripts; later calls (any
    /// thread) answer the same state. Null when scripting is off (no Lua library).
    lua_State* LuaInit();
    /// Shutdown: closes the state under the script lock, which it waits for; nothing without
    /// a state.
    void LuaShutdown();
    /// Calls the function below the nargs arguments, no results; the caller's thread, under
    /// the script lock (taken here, re-entered when held) and within the open entry's
    /// budget (a MIDI handler's when none is open). Answers the Lua status.
    int protectedPcall(int nargs);
    /// Effect destruction, idempotent; lua_sethook makes it safe while another thread runs
    /// the state. From now on a running script ends at its next instruction (a pcall in it
    /// cannot keep it alive; only an error handler of xpcall that never returns can, as Lua
    /// runs handlers of a hook's error without hooks) and no new entry happens. The effect
    /// calls it before it stops the OSC tasks, so that they stop at once.
    void BeginShutdown();
    /// The engine's destruction (interface thread), idempotent; no lock held, not from
    /// inside the state. BeginShutdown, then removes every timer, waiting for a running
    /// timer procedure, closes the state and prints what the MIDI thread still had to
    /// report. Afterwards no thread is inside the state and none enters it again.
    void Shutdown();
    /// The destruction of a library's context (interface thread): from now on that library's
    /// functions find no context; waits for a running script.
    void DetachLibrary(const void* context);
    /// Any thread: the effect's parameter table.
    ParamTable ParamInfos() const;
    /// Any thread.
    bool ShuttingDown() const { return m_shuttingDown.load(std::memory_order_acquire); }
    /// The script lock, for the OSC server's own entries into the state.
    CriticalRegion& ScriptLock() { return m_luaLock; }
    /// Caller holds the script lock. True only for a function the scripts defined in Lua,
    /// or for the system's own script function (a library's too) still bound to name; never
    /// for a function
    /// of Lua's libraries (dofile, loadstring, require …), so no remote peer chooses a file
    /// for the plug-in to read or run.
    static bool IsRemoteCallable(lua_State* L, int index, const char* name);

    /// One thread's entry into the scripts with its time budget, on the stack of a thread
    /// that holds the script lock from before its construction until after its destruction.
    /// Each call into the state gets the whole budget; once the budget has ended a call,
    /// nothing more of that entry runs. An entry made while another is open (a MIDI handler
    /// inside processEvents or inside a note from OSC) belongs to that one.
    class ScriptEntry {
    public:
        /// name: the remote function called, for the report; it must outlive the entry.
        ScriptEntry(LuaMIDIHelper& helper, const ScriptBudget& budget, const char* name = nullptr);
        ~ScriptEntry();
        ScriptEntry(const ScriptEntry&) = delete;
        ScriptEntry& operator=(const ScriptEntry&) = delete;

        /// The state, or null once shutdown has begun or the state is closed.
        lua_State* State() const;
        /// lua_pcall of the function below the nargs arguments. A call that the budget ended
        /// is reported, as the budget says. Answers the Lua status.
        int Call(int nargs, int nresults);
        /// The budget has ended a call of this entry (of the outer one, when nested).
        bool Interrupted() const { return Open().m_interrupted; }

    private:
        friend class LuaMIDIHelper;
        static constexpr size_t kWhereBytes = 96;
        ScriptEntry& Open() { return m_outer ? *m_outer : *this; }
        const ScriptEntry& Open() const { return m_outer ? *m_outer : *this; }
        /// The hook, on the running call: whether it has used up its budget. Counted in the
        /// thread's processor time, so that a thread the system merely set aside for a while
        /// is not cut short; the cheaper up-time clock decides when to look.
        bool OutOfTime();
        /// The interruption as the script's error and the report show it.
        void Describe(char* text, size_t size) const;

        LuaMIDIHelper& m_helper;
        ScriptEntry* m_outer;  // the entry this one belongs to, or null
        const ScriptBudget& m_budget;
        const char* m_name;
        // The running call, in nanoseconds: when to look at the processor time next (up-time;
        // never while no call runs), and the processor time at the hook's first look (0
        // before it).
        uint64_t m_nextLook = UINT64_MAX;
        uint64_t m_cpuAtFirstLook = 0;
        bool m_interrupted = false;  // the hook has ended a call of this entry
        char m_where[kWhereBytes] = {};  // "source:line" where it did
    };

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
    // The error that ends every script once shutdown has begun.
    static constexpr const char* kInterrupted = "script interrupted: the plug-in is closing";
    // How often a running script looks at the shutdown flag and its budget. The hook stays
    // installed for the life of the state because coroutines inherit it only when they are
    // created: one made before shutdown began would otherwise loop on unhooked.
    static constexpr int kHookInstructions = 1000;

    // Runs the all-events list, then the list stored for number (when byNumber is given).
    void Dispatch(const CallbackList& all, const CallbackMap* byNumber, CallbackKey number,
                  std::initializer_list<int> args);
    void RunCallbacks(const CallbackList& list, std::initializer_list<int> args);
    void CallCallback(int ref, std::initializer_list<int> args);
    void DispatchNRPN(int channel);
    void RunStartupScripts(lua_State* L);
    /// Hands one decoded event to its handler.
    void Deliver(const MidiMessage& message, uint32_t deltaFrames);
    /// Keeps an event for the next processEvents, or counts it as dropped when full.
    void Postpone(const MidiMessage& message, uint32_t deltaFrames);
    /// A script has requested a MIDI callback (script lock held; never on the MIDI thread,
    /// where no callback runs before the first request): from the first, a timer prints
    /// what the MIDI thread reports.
    void NoteMidiRequested();
    /// Timer thread.
    static void ReportTimerProc(TimerHandle timer, void* user);

    static int SetUpState(lua_State* L);
    /// Ends a running script once shutdown has begun or the open entry's budget is spent.
    static void InterruptHook(lua_State* L, lua_Debug* ar);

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

    // ---- Timers (LuaScriptFunctions.cpp) -------------------------------------------
    static int requestTimerCallback(lua_State* L, bool periodic);
    /// Timer thread.
    static void TimerProc(LuaMIDIHelper* helper, TimerHandle timer, bool periodic);
    static void PeriodicTimerProc(TimerHandle timer, void* user);
    static void OneShotTimerProc(TimerHandle timer, void* user);

    OrnuAuBase* m_effect;
    // Fixed from construction on (the states' closures point at the entries); a context is
    // cleared under the script lock.
    std::vector<ScriptLibrary> m_libraries;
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
    ScriptEntry* m_entry = nullptr;  // the open entry; under the script lock
    MidiBacklog m_backlog;           // the host's MIDI thread only
    DeferredReport m_midiReport;     // written by the host's MIDI thread

    // Under m_timerLock. m_timers: live timers and their callbacks. m_endedTimers: timers
    // that will call no script again but may still be installed or running (cancelled, or a
    // one-shot whose call is in progress); the destructor removes them too, which waits for
    // a running procedure.
    std::map<TimerHandle, int> m_timers;
    std::set<TimerHandle> m_endedTimers;
    TimerHandle m_reportTimer = 0;  // prints m_midiReport; under m_timerLock
    CriticalRegion m_timerLock;

    std::unique_ptr<ParameterNames> m_paramLookup;  // while the state lives
    bool m_initialised = false;            // LuaInit ran; under the script lock
    std::atomic<bool> m_shuttingDown{false};
};

}  // namespace Wz
