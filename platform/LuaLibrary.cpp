// The system's private Lua 5.1. Hosts carry Lua libraries of their own (some export a
// whole Lua 5.3 API without symbol versions), so the module never links Lua: it opens
// Debian's C++ build of Lua 5.1 locally and defines the Lua API's functions itself, with
// hidden visibility, each calling through a pointer taken from that handle. The rest of
// the code includes <lua.hpp> and calls the ordinary API.
//
// The C++ build matters: a Lua error is a C++ exception there, so it runs the destructors
// and lock guards of the system's code it unwinds through, where the C build's longjmp
// skips them.
//
// If the library cannot be loaded, luaL_newstate and lua_newstate answer null (reported
// once on stderr) and scripting is off; no other function can be reached without a state.

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>

#include <lua.hpp>

// The definitions below carry the same names as a host's own Lua. With default visibility the
// dynamic linker could bind this module's calls to the host's copy, or another module's calls to
// ours; hidden symbols are bound inside the module and are not offered to others.
#define SORAVEL_HIDDEN __attribute__((visibility("hidden")))

namespace {

// The name has no slash, so dlopen looks for it along the system's library search path. It is the
// versioned run-time name, which does not depend on a development package's unversioned link being
// installed. Both failure messages print it too.
constexpr const char* kLibraryName = "liblua5.1-c++.so.0";

// Every function of lua.h, lualib.h and lauxlib.h except the two constructors and the two
// variadic ones, which are written out below: X(return type, name, parameters, arguments).
#define SORAVEL_LUA_API(X)                                                                   \
    X(void, lua_close, (lua_State * L), (L))                                                 \
    X(lua_State*, lua_newthread, (lua_State * L), (L))                                       \
    X(lua_CFunction, lua_atpanic, (lua_State * L, lua_CFunction f), (L, f))                  \
    X(int, lua_gettop, (lua_State * L), (L))                                                 \
    X(void, lua_settop, (lua_State * L, int i), (L, i))                                      \
    X(void, lua_pushvalue, (lua_State * L, int i), (L, i))                                   \
    X(void, lua_remove, (lua_State * L, int i), (L, i))                                      \
    X(void, lua_insert, (lua_State * L, int i), (L, i))                                      \
    X(void, lua_replace, (lua_State * L, int i), (L, i))                                     \
    X(int, lua_checkstack, (lua_State * L, int n), (L, n))                                   \
    X(void, lua_xmove, (lua_State * from, lua_State * to, int n), (from, to, n))             \
    X(int, lua_isnumber, (lua_State * L, int i), (L, i))                                     \
    X(int, lua_isstring, (lua_State * L, int i), (L, i))                                     \
    X(int, lua_iscfunction, (lua_State * L, int i), (L, i))                                  \
    X(int, lua_isuserdata, (lua_State * L, int i), (L, i))                                   \
    X(int, lua_type, (lua_State * L, int i), (L, i))                                         \
    X(const char*, lua_typename, (lua_State * L, int t), (L, t))                             \
    X(int, lua_equal, (lua_State * L, int a, int b), (L, a, b))                              \
    X(int, lua_rawequal, (lua_State * L, int a, int b), (L, a, b))                           \
    X(int, lua_lessthan, (lua_State * L, int a, int b), (L, a, b))                           \
    X(lua_Number, lua_tonumber, (lua_State * L, int i), (L, i))                              \
    X(lua_Integer, lua_tointeger, (lua_State * L, int i), (L, i))                            \
    X(int, lua_toboolean, (lua_State * L, int i), (L, i))                                    \
    X(const char*, lua_tolstring, (lua_State * L, int i, size_t* n), (L, i, n))              \
    X(size_t, lua_objlen, (lua_State * L, int i), (L, i))                                    \
    X(lua_CFunction, lua_tocfunction, (lua_State * L, int i), (L, i))                        \
    X(void*, lua_touserdata, (lua_State * L, int i), (L, i))                                 \
    X(lua_State*, lua_tothread, (lua_State * L, int i), (L, i))                              \
    X(const void*, lua_topointer, (lua_State * L, int i), (L, i))                            \
    X(void, lua_pushnil, (lua_State * L), (L))                                               \
    X(void, lua_pushnumber, (lua_State * L, lua_Number n), (L, n))                           \
    X(void, lua_pushinteger, (lua_State * L, lua_Integer n), (L, n))                         \
    X(void, lua_pushlstring, (lua_State * L, const char* s, size_t n), (L, s, n))            \
    X(void, lua_pushstring, (lua_State * L, const char* s), (L, s))                          \
    X(const char*, lua_pushvfstring, (lua_State * L, const char* f, va_list a), (L, f, a))   \
    X(void, lua_pushcclosure, (lua_State * L, lua_CFunction f, int n), (L, f, n))            \
    X(void, lua_pushboolean, (lua_State * L, int b), (L, b))                                 \
    X(void, lua_pushlightuserdata, (lua_State * L, void* p), (L, p))                         \
    X(int, lua_pushthread, (lua_State * L), (L))                                             \
    X(void, lua_gettable, (lua_State * L, int i), (L, i))                                    \
    X(void, lua_getfield, (lua_State * L, int i, const char* k), (L, i, k))                  \
    X(void, lua_rawget, (lua_State * L, int i), (L, i))                                      \
    X(void, lua_rawgeti, (lua_State * L, int i, int n), (L, i, n))                           \
    X(void, lua_createtable, (lua_State * L, int a, int r), (L, a, r))                       \
    X(void*, lua_newuserdata, (lua_State * L, size_t n), (L, n))                             \
    X(int, lua_getmetatable, (lua_State * L, int i), (L, i))                                 \
    X(void, lua_getfenv, (lua_State * L, int i), (L, i))                                     \
    X(void, lua_settable, (lua_State * L, int i), (L, i))                                    \
    X(void, lua_setfield, (lua_State * L, int i, const char* k), (L, i, k))                  \
    X(void, lua_rawset, (lua_State * L, int i), (L, i))                                      \
    X(void, lua_rawseti, (lua_State * L, int i, int n), (L, i, n))                           \
    X(int, lua_setmetatable, (lua_State * L, int i), (L, i))                                 \
    X(int, lua_setfenv, (lua_State * L, int i), (L, i))                                      \
    X(void, lua_call, (lua_State * L, int a, int r), (L, a, r))                              \
    X(int, lua_pcall, (lua_State * L, int a, int r, int e), (L, a, r, e))                    \
    X(int, lua_cpcall, (lua_State * L, lua_CFunction f, void* u), (L, f, u))                 \
    X(int, lua_load, (lua_State * L, lua_Reader r, void* d, const char* n), (L, r, d, n))    \
    X(int, lua_dump, (lua_State * L, lua_Writer w, void* d), (L, w, d))                      \
    X(int, lua_yield, (lua_State * L, int n), (L, n))                                        \
    X(int, lua_resume, (lua_State * L, int n), (L, n))                                       \
    X(int, lua_status, (lua_State * L), (L))                                                 \
    X(int, lua_gc, (lua_State * L, int w, int d), (L, w, d))                                 \
    X(int, lua_error, (lua_State * L), (L))                                                  \
    X(int, lua_next, (lua_State * L, int i), (L, i))                                         \
    X(void, lua_concat, (lua_State * L, int n), (L, n))                                      \
    X(lua_Alloc, lua_getallocf, (lua_State * L, void** u), (L, u))                           \
    X(void, lua_setallocf, (lua_State * L, lua_Alloc f, void* u), (L, f, u))                 \
    X(void, lua_setlevel, (lua_State * from, lua_State * to), (from, to))                    \
    X(int, lua_getstack, (lua_State * L, int l, lua_Debug * d), (L, l, d))                   \
    X(int, lua_getinfo, (lua_State * L, const char* w, lua_Debug* d), (L, w, d))             \
    X(const char*, lua_getlocal, (lua_State * L, const lua_Debug* d, int n), (L, d, n))      \
    X(const char*, lua_setlocal, (lua_State * L, const lua_Debug* d, int n), (L, d, n))      \
    X(const char*, lua_getupvalue, (lua_State * L, int f, int n), (L, f, n))                 \
    X(const char*, lua_setupvalue, (lua_State * L, int f, int n), (L, f, n))                 \
    X(int, lua_sethook, (lua_State * L, lua_Hook h, int m, int c), (L, h, m, c))             \
    X(lua_Hook, lua_gethook, (lua_State * L), (L))                                           \
    X(int, lua_gethookmask, (lua_State * L), (L))                                            \
    X(int, lua_gethookcount, (lua_State * L), (L))                                           \
    X(int, luaopen_base, (lua_State * L), (L))                                               \
    X(int, luaopen_table, (lua_State * L), (L))                                              \
    X(int, luaopen_io, (lua_State * L), (L))                                                 \
    X(int, luaopen_os, (lua_State * L), (L))                                                 \
    X(int, luaopen_string, (lua_State * L), (L))                                             \
    X(int, luaopen_math, (lua_State * L), (L))                                               \
    X(int, luaopen_debug, (lua_State * L), (L))                                              \
    X(int, luaopen_package, (lua_State * L), (L))                                            \
    X(void, luaL_openlibs, (lua_State * L), (L))                                             \
    X(void, luaL_openlib, (lua_State * L, const char* n, const luaL_Reg* l, int u),          \
      (L, n, l, u))                                                                          \
    X(void, luaL_register, (lua_State * L, const char* n, const luaL_Reg* l), (L, n, l))     \
    X(int, luaL_getmetafield, (lua_State * L, int o, const char* e), (L, o, e))              \
    X(int, luaL_callmeta, (lua_State * L, int o, const char* e), (L, o, e))                  \
    X(int, luaL_typerror, (lua_State * L, int a, const char* t), (L, a, t))                  \
    X(int, luaL_argerror, (lua_State * L, int a, const char* m), (L, a, m))                  \
    X(const char*, luaL_checklstring, (lua_State * L, int a, size_t* n), (L, a, n))          \
    X(const char*, luaL_optlstring, (lua_State * L, int a, const char* d, size_t* n),        \
      (L, a, d, n))                                                                          \
    X(lua_Number, luaL_checknumber, (lua_State * L, int a), (L, a))                          \
    X(lua_Number, luaL_optnumber, (lua_State * L, int a, lua_Number d), (L, a, d))           \
    X(lua_Integer, luaL_checkinteger, (lua_State * L, int a), (L, a))                        \
    X(lua_Integer, luaL_optinteger, (lua_State * L, int a, lua_Integer d), (L, a, d))        \
    X(void, luaL_checkstack, (lua_State * L, int n, const char* m), (L, n, m))               \
    X(void, luaL_checktype, (lua_State * L, int a, int t), (L, a, t))                        \
    X(void, luaL_checkany, (lua_State * L, int a), (L, a))                                   \
    X(int, luaL_newmetatable, (lua_State * L, const char* t), (L, t))                        \
    X(void*, luaL_checkudata, (lua_State * L, int a, const char* t), (L, a, t))              \
    X(void, luaL_where, (lua_State * L, int l), (L, l))                                      \
    X(int, luaL_checkoption, (lua_State * L, int a, const char* d, const char* const l[]),   \
      (L, a, d, l))                                                                          \
    X(int, luaL_ref, (lua_State * L, int t), (L, t))                                         \
    X(void, luaL_unref, (lua_State * L, int t, int r), (L, t, r))                            \
    X(int, luaL_loadfile, (lua_State * L, const char* f), (L, f))                            \
    X(int, luaL_loadbuffer, (lua_State * L, const char* b, size_t n, const char* c),         \
      (L, b, n, c))                                                                          \
    X(int, luaL_loadstring, (lua_State * L, const char* s), (L, s))                          \
    X(const char*, luaL_gsub, (lua_State * L, const char* s, const char* p, const char* r),  \
      (L, s, p, r))                                                                          \
    X(const char*, luaL_findtable, (lua_State * L, int i, const char* f, int n),             \
      (L, i, f, n))                                                                          \
    X(void, luaL_buffinit, (lua_State * L, luaL_Buffer * b), (L, b))                         \
    X(char*, luaL_prepbuffer, (luaL_Buffer * b), (b))                                        \
    X(void, luaL_addlstring, (luaL_Buffer * b, const char* s, size_t n), (b, s, n))          \
    X(void, luaL_addstring, (luaL_Buffer * b, const char* s), (b, s))                        \
    X(void, luaL_addvalue, (luaL_Buffer * b), (b))                                           \
    X(void, luaL_pushresult, (luaL_Buffer * b), (b))

// One pointer per library function, each under the function's own name, so that a single table row
// can declare, resolve and call it. The only object of this type has static storage and therefore
// starts with null pointers. The two variadic functions have no member, because their wrappers
// below reach the library through lua_pushvfstring and other members.
struct Api {
// Takes the pointer's type from the declaration in lua.hpp, so the row's other columns are not
// used here. The row for lua_gettop becomes "decltype(&::lua_gettop) lua_gettop;", a pointer to a
// function from lua_State* to int. The leading "::" is needed because the member has the same name
// as the global function and would otherwise be confused with it.
#define SORAVEL_POINTER(ret, name, params, args) decltype(&::name) name;
    SORAVEL_LUA_API(SORAVEL_POINTER)
#undef SORAVEL_POINTER
    decltype(&::lua_newstate) lua_newstate;
    // The constructors stand outside the table because their wrappers differ: they must run Load
    // before they use a pointer, where the table's forwarders use theirs at once.
    decltype(&::luaL_newstate) luaL_newstate;
};

// Filled once by Load before any state exists; every later call reaches it through a state
// that a constructor answered, so it needs no lock of its own.
Api g_api;

// Opens the library and fills g_api, all or nothing: true means that each pointer is set, which is
// why the forwarders can call without a test. After false the pointers may be null or only partly
// filled, and the constructors then hand out no state through which one could be used. Call it
// only through Load, which makes sure it runs once.
bool LoadOnce() {
    // RTLD_NOW resolves the library's own undefined symbols during dlopen, so a library that
    // cannot work fails here, where it can be reported, and not at some later call in the middle
    // of a script. RTLD_LOCAL keeps its Lua names from satisfying the references of libraries
    // loaded afterwards, such as a host's other modules.
    int flags = RTLD_NOW | RTLD_LOCAL;
#ifndef SORAVEL_NO_DEEPBIND
    // The library calls its own API through its PLT; without this a host's Lua would
    // capture those calls. (The sanitizers refuse the flag; their builds run no host.)
    flags |= RTLD_DEEPBIND;
#endif
    void* handle = dlopen(kLibraryName, flags);
    if (!handle) {
        // dlerror describes the latest failure of the dl functions and is cleared by being read,
        // so it is read here once, before another such call can replace the text.
        std::fprintf(stderr, "Soravel: cannot load %s (%s); scripting is off\n", kLibraryName,
                     dlerror());
        return false;
    }
    // Keeps the first name that was not found and stays null when all were. The look-ups go on
    // after a miss, but later misses do not replace it, so the message names one function even if
    // many are lacking.
    const char* missing = nullptr;
// Looks up one row's function by its text: for lua_gettop, #name makes the string "lua_gettop",
// and the address found goes into g_api.lua_gettop. Plain names work because the API has C
// linkage, without C++ name mangling. Asking through the handle searches this library and its
// dependencies, not the whole process, so a host's Lua is not found by mistake. Only the name
// column is used, which lets the two constructors pass the others empty.
#define SORAVEL_RESOLVE(ret, name, params, args)                              \
    g_api.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    if (!g_api.name && !missing) missing = #name;
    // A function that is not in the table is neither looked up here nor defined below, so a call
    // to it could only be met from outside the module. Code that starts to use another API
    // function therefore needs its row first.
    SORAVEL_LUA_API(SORAVEL_RESOLVE)
    SORAVEL_RESOLVE(, lua_newstate, , )
    SORAVEL_RESOLVE(, luaL_newstate, , )
#undef SORAVEL_RESOLVE
    if (missing) {
        // A single absent function turns scripting off altogether. Going on with the rest would
        // leave a null pointer for a forwarder to call.
        std::fprintf(stderr, "Soravel: %s lacks %s; scripting is off\n", kLibraryName, missing);
        return false;
    }
    // Never closed: a task that had to be detached may still be inside the library.
    return true;
}

// The gate in front of both constructors. The library is opened when the first state is asked for,
// not when the module is loaded, so a process that never creates a state never opens it.
bool Load() {
    // The language runs a local static's initializer once, and threads that arrive meanwhile wait
    // for it to finish, so a thread that gets true also sees g_api completely filled. A failure is
    // kept as well: later calls answer false without another attempt or a second message, even if
    // the library has been installed since.
    static const bool loaded = LoadOnce();
    return loaded;
}

}  // namespace

extern "C" {

// Writes one forwarder per row. The row for luaL_ref becomes "int luaL_ref(lua_State* L, int t) {
// return g_api.luaL_ref(L, t); }"; the call goes to the member, so it does not recurse. Returning
// the call's value also compiles for the void rows, since C++ allows a void expression there. An
// exception raised by the library passes straight through, as nothing here catches it.
#define SORAVEL_FORWARD(ret, name, params, args) \
    SORAVEL_HIDDEN ret name params { return g_api.name args; }
// Must stay inside the extern "C" block, to agree with the linkage that lua.hpp declares. The
// compiler also checks the rows here: one whose parameter or return types differ from the header's
// declaration conflicts with it and does not compile.
SORAVEL_LUA_API(SORAVEL_FORWARD)
#undef SORAVEL_FORWARD

SORAVEL_HIDDEN lua_State* lua_newstate(lua_Alloc f, void* ud) {
    // Null can mean that the library is not usable or that Lua could not allocate the state, so a
    // caller's one test for null covers both. The allocator and its user data are passed on
    // unchanged.
    return Load() ? g_api.lua_newstate(f, ud) : nullptr;
}

// Either constructor may come first; Load does the work for whichever it is, and the other finds
// it done.
SORAVEL_HIDDEN lua_State* luaL_newstate() { return Load() ? g_api.luaL_newstate() : nullptr; }

// A variable argument list cannot be handed on to another variadic function, so this packs it into
// a va_list and uses the library's va_list form. As with the original call, the formatted string
// is left on top of the stack, and the returned pointer refers to Lua's own copy: it must not be
// freed, nor used once Lua may have collected the string.
SORAVEL_HIDDEN const char* lua_pushfstring(lua_State* L, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const char* text = g_api.lua_pushvfstring(L, format, ap);
    va_end(ap);
    return text;
}

SORAVEL_HIDDEN int luaL_error(lua_State* L, const char* format, ...) {
    // The library's own luaL_error, over the va_list form: position, message, raise.
    va_list ap;
    va_start(ap, format);
    // Level 1 is the function that called the running one, so an error raised in a C function
    // names the script line that called it. Without line information this pushes an empty string,
    // so there are still two pieces to join below.
    g_api.luaL_where(L, 1);
    // The returned pointer is not needed, because the message also stays on the stack, above the
    // position.
    g_api.lua_pushvfstring(L, format, ap);
    va_end(ap);
    // Joins the top two values in the order they were pushed and leaves one: "test.lua:12: " and
    // "bad value 3" become "test.lua:12: bad value 3". That one string is the error value
    // lua_error takes from the top of the stack.
    g_api.lua_concat(L, 2);
    // Does not come back: the library throws from here, so the argument list has to be ended
    // before this line. The int result exists only so that a C function can write "return
    // luaL_error(...)".
    return g_api.lua_error(L);
}

}  // extern "C"
