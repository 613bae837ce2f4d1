// Script functions that another subsystem adds to a script state (the OSC server's sendOSC
// and path registration), with the object they work on. The effect's wiring hands them to
// the MIDI engine, so that the engine knows nothing of what they do.
#pragma once

#include <span>

struct lua_State;

namespace Wz {

struct ScriptFunction {
    const char* name;
    int (*function)(lua_State*);
};

struct ScriptLibrary {
    std::span<const ScriptFunction> functions;  // static tables
    void* context;  // what the functions work on; null when there is none, or once it has gone

    /// State set-up: defines every function as a global closure over this record, which
    /// must outlive the state.
    void Register(lua_State* L);
    /// State set-up: the same for the one function of that name, when the library has it.
    void Register(lua_State* L, const char* name);
    /// Inside one of the functions (script lock held): the context of its library.
    static void* Context(lua_State* L);
};

}  // namespace Wz
