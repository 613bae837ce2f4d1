#include "midi/LuaMIDIHelper.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include <lua.hpp>

#include "adaptor/OrnuAuBase.h"
#include "midi/BuildGlobals.h"
#include "midi/MidiDecoder.h"
#include "platform/Bundle.h"
#include "platform/FileLoader.h"
#include "platform/ResourceFolders.h"

namespace Wz {

const char kRefcon[] = "Wz::LuaMIDIHelper::kRefcon";
const char kParamLookup[] = "Wz::LuaMIDIHelper::kParamLookup";

namespace {

constexpr int kNrpnLsbController = 98;
constexpr int kNrpnMsbController = 99;
constexpr int kDataMsbController = 6;
constexpr int kDataLsbController = 38;

const char* ErrorText(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    return text ? text : "(error object is not a string)";
}

}  // namespace

LuaMIDIHelper::LuaMIDIHelper(ConstructionKey, OrnuAuBase* effect,
                             std::initializer_list<ScriptLibrary> libraries)
    : m_effect(effect), m_libraries(libraries) {}

LuaMIDIHelper::~LuaMIDIHelper() = default;

ParamTable LuaMIDIHelper::ParamInfos() const { return m_effect->ParamInfos(); }

void LuaMIDIHelper::Shutdown() {
    BeginShutdown();
    std::vector<TimerHandle> installed;
    {
        std::lock_guard<CriticalRegion> hold(m_timerLock);
        for (const auto& entry : m_timers) installed.push_back(entry.first);
        installed.insert(installed.end(), m_endedTimers.begin(), m_endedTimers.end());
        if (m_reportTimer != 0) installed.push_back(m_reportTimer);
        m_timers.clear();
        m_endedTimers.clear();
        m_reportTimer = 0;
    }
    // Not under m_timerLock: a procedure that is firing takes it, and removal waits for it.
    for (TimerHandle timer : installed) RemoveEventLoopTimer(timer);
    LuaShutdown();
    m_midiReport.Print();
}

void LuaMIDIHelper::DetachLibrary(const void* context) {
    std::lock_guard<CriticalRegion> hold(m_luaLock);
    for (ScriptLibrary& library : m_libraries)
        if (library.context == context) library.context = nullptr;
}

// ---- MIDI ---------------------------------------------------------------------------

int LuaMIDIHelper::HandleVstEvents(VstEvents* events) {
    if (!AnyMidiRequested()) {
        // Nothing to call: the handlers only follow the NRPN registers, without the lock.
        ForEachMidiMessage(events, [this](const MidiMessage& m, uint32_t deltaFrames) {
            Deliver(m, deltaFrames);
        });
        return 1;
    }
    // Never longer than a callback's budget: a script running on another thread meanwhile
    // makes these events a block late instead of stalling the audio.
    if (!m_luaLock.TryEnterFor(kProcessEventsBudget.nanoseconds)) {
        ForEachMidiMessage(events, [this](const MidiMessage& m, uint32_t deltaFrames) {
            Postpone(m, deltaFrames);
        });
        return 1;
    }
    std::lock_guard<CriticalRegion> hold(m_luaLock, std::adopt_lock);
    ScriptEntry entry(*this, kProcessEventsBudget);
    // What waits from earlier blocks first: the scripts see the events in the host's order.
    // After a callback that ran out of time the rest waits for the host's next call.
    while (!m_backlog.Empty() && !entry.Interrupted()) {
        const MidiBacklog::Event event = m_backlog.Pop();
        Deliver(event.message, event.deltaFrames);
    }
    ForEachMidiMessage(events, [&](const MidiMessage& m, uint32_t deltaFrames) {
        if (m_backlog.Empty() && !entry.Interrupted())
            Deliver(m, deltaFrames);
        else
            Postpone(m, deltaFrames);
    });
    return 1;
}

void LuaMIDIHelper::Deliver(const MidiMessage& m, uint32_t deltaFrames) {
    using Kind = MidiMessage::Kind;
    switch (m.kind) {
        case Kind::NoteOff: HandleNoteOff(m.channel, m.data1, m.data2, deltaFrames); break;
        case Kind::NoteOn: HandleNoteOn(m.channel, m.data1, m.data2, deltaFrames); break;
        case Kind::PolyPressure: HandlePolyPressure(m.channel, m.data1, m.data2, deltaFrames); break;
        case Kind::ControlChange: HandleControlChange(m.channel, m.data1, m.data2, deltaFrames); break;
        case Kind::ProgramChange: HandleProgramChange(m.channel, m.data1); break;
        case Kind::ChannelPressure: HandleChannelPressure(m.channel, m.data1, deltaFrames); break;
        case Kind::PitchWheel: HandlePitchWheel(m.channel, m.data1, m.data2, deltaFrames); break;
        case Kind::None: break;
    }
}

void LuaMIDIHelper::Postpone(const MidiMessage& m, uint32_t deltaFrames) {
    if (!m_backlog.Push(m, deltaFrames)) m_midiReport.CountDropped(1);
}

void LuaMIDIHelper::NoteMidiRequested() {
    if (m_midiRequested.exchange(true, std::memory_order_acq_rel)) return;
    constexpr double kReportSeconds = 0.25;
    std::lock_guard<CriticalRegion> hold(m_timerLock);
    if (!ShuttingDown())
        m_reportTimer = InstallEventLoopTimer(kReportSeconds, kReportSeconds, &ReportTimerProc, this);
}

void LuaMIDIHelper::ReportTimerProc(TimerHandle, void* user) {
    static_cast<LuaMIDIHelper*>(user)->m_midiReport.Print();
}

// Every handler holds the script lock for its whole dispatch, not only around each call:
// a script running on another thread may add callbacks to the very lists walked here.
// Until a script has requested any MIDI callback there is nothing to call, and the host's
// MIDI thread (usually its audio thread) takes no lock at all.

void LuaMIDIHelper::HandleNoteOn(int channel, uint8_t note, uint8_t velocity, uint32_t) {
    if (!AnyMidiRequested()) return;
    std::lock_guard<CriticalRegion> hold(m_luaLock);
    Dispatch(m_allNoteOn, &m_noteOn, note, {channel + 1, note, velocity});
}

void LuaMIDIHelper::HandleNoteOff(int channel, uint8_t note, uint8_t velocity, uint32_t) {
    if (!AnyMidiRequested()) return;
    std::lock_guard<CriticalRegion> hold(m_luaLock);
    Dispatch(m_allNoteOff, &m_noteOff, note, {channel + 1, note, velocity});
}

void LuaMIDIHelper::HandlePolyPressure(int channel, uint8_t note, uint8_t pressure, uint32_t) {
    if (!AnyMidiRequested()) return;
    std::lock_guard<CriticalRegion> hold(m_luaLock);
    Dispatch(m_allPolyPressure, &m_polyPressure, note, {channel + 1, note, pressure});
}

void LuaMIDIHelper::HandleProgramChange(int channel, uint8_t program) {
    if (!AnyMidiRequested()) return;
    std::lock_guard<CriticalRegion> hold(m_luaLock);
    Dispatch(m_allProgramChange, &m_programChange, program, {channel + 1, program});
}

void LuaMIDIHelper::HandleChannelPressure(int channel, uint8_t pressure, uint32_t) {
    if (!AnyMidiRequested()) return;
    std::lock_guard<CriticalRegion> hold(m_luaLock);
    Dispatch(m_channelPressure, nullptr, 0, {channel + 1, pressure});
}

void LuaMIDIHelper::HandlePitchWheel(int channel, uint8_t lsb, uint8_t msb, uint32_t) {
    if (!AnyMidiRequested()) return;
    std::lock_guard<CriticalRegion> hold(m_luaLock);
    Dispatch(m_pitchWheel, nullptr, 0, {channel + 1, msb * 128 + lsb});
}

void LuaMIDIHelper::HandleControlChange(int channel, uint8_t controller, uint8_t value, uint32_t) {
    // The registers follow every controller, also while nothing is requested, so a later
    // request sees the numbers selected before it.
    constexpr auto relaxed = std::memory_order_relaxed;
    switch (controller) {
        case kNrpnMsbController: m_nrpnMsb.store(value, relaxed); break;
        case kNrpnLsbController: m_nrpnLsb.store(value, relaxed); break;
        case kDataMsbController: m_dataMsb.store(value, relaxed); break;
        case kDataLsbController: m_dataLsb.store(value, relaxed); break;
        default: break;
    }
    if (!AnyMidiRequested()) return;
    std::lock_guard<CriticalRegion> hold(m_luaLock);
    if (controller == kDataMsbController || controller == kDataLsbController) DispatchNRPN(channel);
    Dispatch(m_allCC, &m_cc, controller, {channel + 1, controller, value});
}

void LuaMIDIHelper::DispatchNRPN(int channel) {
    constexpr auto relaxed = std::memory_order_relaxed;
    const int number = m_nrpnMsb.load(relaxed) * 128 + m_nrpnLsb.load(relaxed);
    const int value = m_dataMsb.load(relaxed) * 128 + m_dataLsb.load(relaxed);
    Dispatch(m_allNRPN, &m_nrpn, number, {channel + 1, number, value});
}

void LuaMIDIHelper::Dispatch(const CallbackList& all, const CallbackMap* byNumber,
                             CallbackKey number, std::initializer_list<int> args) {
    RunCallbacks(all, args);
    if (!byNumber) return;
    // Looked up after the first list ran: one of its callbacks may have requested this number.
    const auto it = byNumber->find(number);
    if (it != byNumber->end()) RunCallbacks(it->second, args);
}

void LuaMIDIHelper::RunCallbacks(const CallbackList& list, std::initializer_list<int> args) {
    // By position, the length read afresh: a callback may append to this list, and what it
    // appends is called in this same dispatch.
    for (size_t i = 0; i < list.size(); ++i) CallCallback(list[i], args);
}

void LuaMIDIHelper::CallCallback(int ref, std::initializer_list<int> args) {
    std::lock_guard<CriticalRegion> hold(m_luaLock);
    ScriptEntry entry(*this, kMidiHandlerBudget);
    lua_State* L = entry.State();
    // The callbacks after one that ran out of time are skipped.
    if (!L || entry.Interrupted()) return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    for (int arg : args) lua_pushinteger(L, arg);
    if (protectedPcall(int(args.size())) != 0) lua_pop(L, 1);  // errors are dropped
}

bool LuaMIDIHelper::isParameterUsed(int) { return true; }

// ---- The Lua state ------------------------------------------------------------------

lua_State* LuaMIDIHelper::LuaInit() {
    // Held throughout: a timer that a script starts may fire before the last script ran.
    std::lock_guard<CriticalRegion> hold(m_luaLock);
    if (m_initialised) return m_lua;
    m_initialised = true;

    lua_State* L = luaL_newstate();
    if (!L) return nullptr;  // no Lua library: reported by the loader, scripting is off

    m_paramLookup = std::make_unique<ParameterNames>(m_effect->ParamInfos());

    // Protected: outside a protected call an error (even running out of memory) would end
    // the host process.
    if (lua_cpcall(L, &LuaMIDIHelper::SetUpState, this) != 0) {
        LuaError(L, "failed to set up the script state: %s\n", ErrorText(L));
        lua_close(L);
        m_paramLookup.reset();
        return nullptr;
    }
    m_lua = L;
    RunStartupScripts(L);
    return L;
}

int LuaMIDIHelper::SetUpState(lua_State* L) {
    auto* self = static_cast<LuaMIDIHelper*>(lua_touserdata(L, 1));
    luaL_openlibs(L);
    for (const ScriptFunction& f : ScriptFunctions()) lua_register(L, f.name, f.function);
    for (ScriptLibrary& library : self->m_libraries) library.Register(L);

    luaL_newmetatable(L, kMetatableTagTimer);
    lua_pop(L, 1);

    lua_pushlightuserdata(L, const_cast<char*>(kRefcon));
    lua_pushlightuserdata(L, self);
    lua_rawset(L, LUA_REGISTRYINDEX);
    self->m_paramLookup->Store(L, kParamLookup);

    DefineBuildGlobals(L);
    lua_sethook(L, &LuaMIDIHelper::InterruptHook, LUA_MASKCOUNT, kHookInstructions);
    return 0;
}

void LuaMIDIHelper::RunStartupScripts(lua_State* L) {
    std::vector<std::string> scripts;
    GetScripts(scripts);

    const bool userDefault = std::any_of(scripts.begin(), scripts.end(), [](const std::string& path) {
        const size_t slash = path.rfind('/');
        const char* name = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
        return std::strncmp(name, "midi.lua", 8) == 0;
    });

    // Each script runs within a budget of its own; one that it ends is reported as failed.
    auto report = [this, L](int status, const char* format) {
        if (status == 0) {
            ScriptEntry entry(*this, kLoadingBudget);
            status = entry.Call(0, 0);
        }
        if (status == 0) return;
        LuaError(L, format, ErrorText(L));
        lua_pop(L, 1);
    };

    if (!userDefault) {
        if (std::unique_ptr<Bundle> bundle = Bundle::Plugin()) {
            FileLoader file("midi.lua", bundle.get());
            if (file.m_data)
                report(luaL_loadbuffer(L, file.m_data, file.m_size, "midi.lua"),
                       "failed to run buffer: %s\n");
        }
    }
    for (const std::string& path : scripts)
        report(luaL_loadfile(L, path.c_str()), "failed to run file: %s\n");
}

void LuaMIDIHelper::LuaShutdown() {
    std::lock_guard<CriticalRegion> hold(m_luaLock);
    if (!m_lua) return;
    // The state first: finalizers that run while it closes may still look names up.
    lua_close(m_lua);
    m_lua = nullptr;
    m_paramLookup.reset();
}

int LuaMIDIHelper::protectedPcall(int nargs) {
    std::lock_guard<CriticalRegion> hold(m_luaLock);
    ScriptEntry entry(*this, kMidiHandlerBudget);
    return entry.Call(nargs, 0);
}

void LuaMIDIHelper::BeginShutdown() {
    m_shuttingDown.store(true, std::memory_order_release);
    // From now on the hook raises at every instruction of the main thread, so that a loop
    // around the script's own pcall still ends: the error comes back as soon as control is
    // outside that pcall. lua_sethook may be called while another thread runs the state.
    if (m_lua) lua_sethook(m_lua, &LuaMIDIHelper::InterruptHook, LUA_MASKCOUNT | LUA_MASKLINE, 1);
}

// ---- Helpers ------------------------------------------------------------------------

void LuaMIDIHelper::LuaError(lua_State*, const char* format, ...) {
    std::fputs("@@@ ", stdout);
    va_list ap;
    va_start(ap, format);
    std::vprintf(format, ap);
    va_end(ap);
}

LuaMIDIHelper* LuaMIDIHelper::getRefCon(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(kRefcon));
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* helper = static_cast<LuaMIDIHelper*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return helper;
}

bool LuaMIDIHelper::IsRemoteCallable(lua_State* L, int index, const char* name) {
    if (lua_type(L, index) != LUA_TFUNCTION) return false;
    if (!lua_iscfunction(L, index)) return true;  // defined by a script
    const lua_CFunction function = lua_tocfunction(L, index);
    for (const ScriptFunction& f : ScriptFunctions())
        if (std::strcmp(f.name, name) == 0) return f.function == function;
    if (const LuaMIDIHelper* helper = getRefCon(L))
        for (const ScriptLibrary& library : helper->m_libraries)
            for (const ScriptFunction& f : library.functions)
                if (std::strcmp(f.name, name) == 0) return f.function == function;
    return false;
}

int LuaMIDIHelper::getParam(lua_State* L, const char* name) {
    return ParameterNames::Find(L, kParamLookup, name);
}

}  // namespace Wz
