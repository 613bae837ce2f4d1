// The entries into the MIDI scripts, each with its time budget, and the debug hook that
// ends a script once its call has used up the budget or shutdown has begun.
#include <cstdio>

#include <lua.hpp>

#include "midi/LuaMIDIHelper.h"
#include "platform/UpTime.h"

namespace Wz {

namespace {
constexpr size_t kTextBytes = DeferredReport::kTextBytes;
}  // namespace

LuaMIDIHelper::ScriptEntry::ScriptEntry(LuaMIDIHelper& helper, const ScriptBudget& budget,
                                        const char* name)
    : m_helper(helper), m_outer(helper.m_entry), m_budget(budget), m_name(name) {
    if (!m_outer) helper.m_entry = this;
}

LuaMIDIHelper::ScriptEntry::~ScriptEntry() {
    if (!m_outer) m_helper.m_entry = nullptr;
}

lua_State* LuaMIDIHelper::ScriptEntry::State() const {
    return m_helper.ShuttingDown() ? nullptr : m_helper.m_lua;
}

int LuaMIDIHelper::ScriptEntry::Call(int nargs, int nresults) {
    ScriptEntry& open = Open();
    const bool before = open.m_interrupted;
    open.m_nextLook = UpTimeNanoseconds() + open.m_budget.nanoseconds;
    open.m_cpuAtFirstLook = 0;
    const int status = lua_pcall(m_helper.m_lua, nargs, nresults, 0);
    open.m_nextLook = UINT64_MAX;
    if (before || !open.m_interrupted || open.m_budget.report == ScriptBudget::Report::ByCaller)
        return status;
    char text[kTextBytes];
    open.Describe(text, sizeof text);
    if (open.m_budget.report == ScriptBudget::Report::Later) {
        m_helper.m_midiReport.Post(text);
    } else {
        LuaError(m_helper.m_lua, "%s\n", text);
        std::fflush(stdout);  // a host's standard output is often a pipe or a file
    }
    return status;
}

bool LuaMIDIHelper::ScriptEntry::OutOfTime() {
    // Most calls end before the hook's first look and never pay for the processor clock. What
    // came before that look (a few instructions, and any wait in a function they called, such
    // as a file write under load) is not counted: a script that runs away does so after it.
    if (m_cpuAtFirstLook == 0) m_cpuAtFirstLook = ThreadCpuNanoseconds();
    const uint64_t now = UpTimeNanoseconds();
    if (now < m_nextLook) return false;
    const uint64_t used = ThreadCpuNanoseconds() - m_cpuAtFirstLook;
    if (used >= m_budget.nanoseconds) return true;
    m_nextLook = now + (m_budget.nanoseconds - used);
    return false;
}

void LuaMIDIHelper::ScriptEntry::Describe(char* text, size_t size) const {
    std::snprintf(text, size, "%s: script interrupted: %s%s%s ran longer than %s",
                  m_where[0] ? m_where : "?", m_budget.entry, m_name ? " " : "",
                  m_name ? m_name : "", m_budget.limit);
}

void LuaMIDIHelper::InterruptHook(lua_State* L, lua_Debug* ar) {
    LuaMIDIHelper* self = getRefCon(L);
    ScriptEntry* entry = self->m_entry;  // always the outermost: nested ones do not open
    const bool closing = self->ShuttingDown();
    if (!closing && !(entry && (entry->m_interrupted || entry->OutOfTime()))) {
        // A thread that an earlier interruption left hooked at every instruction goes back
        // to the ordinary rate.
        if (lua_gethookcount(L) != kHookInstructions)
            lua_sethook(L, &InterruptHook, LUA_MASKCOUNT, kHookInstructions);
        return;
    }
    // From now on at every instruction, of this thread (a coroutine, maybe) and of the
    // state's main thread, so that a loop around a pcall still ends: the error comes back as
    // soon as control is outside that pcall.
    lua_sethook(L, &InterruptHook, LUA_MASKCOUNT | LUA_MASKLINE, 1);
    if (self->m_lua && L != self->m_lua)
        lua_sethook(self->m_lua, &InterruptHook, LUA_MASKCOUNT | LUA_MASKLINE, 1);
    if (closing) {
        lua_pushstring(L, kInterrupted);  // no position: the script is not at fault
        lua_error(L);
    }
    if (!entry->m_interrupted) {
        entry->m_interrupted = true;
        if (lua_getinfo(L, "Sl", ar) != 0)
            std::snprintf(entry->m_where, sizeof entry->m_where, "%s:%d", ar->short_src,
                          ar->currentline);
    }
    char text[kTextBytes];
    entry->Describe(text, sizeof text);
    lua_pushstring(L, text);
    lua_error(L);
}

}  // namespace Wz
