// A stand-in for a host that carries its own Lua: every function name of the Lua 5.1 C API
// (and its auxiliary and standard libraries), exported as C without symbol versions, each
// aborting the process when called. Loaded RTLD_GLOBAL before a plug-in, it catches any
// Lua call of the plug-in that binds to the process's symbols instead of its own Lua.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void Captured(const char* name) {
    static const char prefix[] = "FakeLua: a Lua call was bound to the host's symbols: ";
    ssize_t ignored = write(2, prefix, sizeof prefix - 1);
    ignored = write(2, name, std::strlen(name));
    ignored = write(2, "\n", 1);
    (void)ignored;
    std::abort();
}

}  // namespace

#define FAKE(name) \
    extern "C" __attribute__((visibility("default"))) void name() { Captured(#name); }

FAKE(luaL_addlstring) FAKE(luaL_addstring) FAKE(luaL_addvalue) FAKE(luaL_argerror)
FAKE(luaL_buffinit) FAKE(luaL_callmeta) FAKE(luaL_checkany) FAKE(luaL_checkinteger)
FAKE(luaL_checklstring) FAKE(luaL_checknumber) FAKE(luaL_checkoption) FAKE(luaL_checkstack)
FAKE(luaL_checktype) FAKE(luaL_checkudata) FAKE(luaL_error) FAKE(luaL_findtable)
FAKE(luaL_getmetafield) FAKE(luaL_gsub) FAKE(luaL_loadbuffer) FAKE(luaL_loadfile)
FAKE(luaL_loadstring) FAKE(luaL_newmetatable) FAKE(luaL_newstate) FAKE(luaL_openlib)
FAKE(luaL_openlibs) FAKE(luaL_optinteger) FAKE(luaL_optlstring) FAKE(luaL_optnumber)
FAKE(luaL_prepbuffer) FAKE(luaL_pushresult) FAKE(luaL_ref) FAKE(luaL_register)
FAKE(luaL_typerror) FAKE(luaL_unref) FAKE(luaL_where)
FAKE(lua_atpanic) FAKE(lua_call) FAKE(lua_checkstack) FAKE(lua_close) FAKE(lua_concat)
FAKE(lua_cpcall) FAKE(lua_createtable) FAKE(lua_dump) FAKE(lua_equal) FAKE(lua_error)
FAKE(lua_gc) FAKE(lua_getallocf) FAKE(lua_getfenv) FAKE(lua_getfield) FAKE(lua_gethook)
FAKE(lua_gethookcount) FAKE(lua_gethookmask) FAKE(lua_getinfo) FAKE(lua_getlocal)
FAKE(lua_getmetatable) FAKE(lua_getstack) FAKE(lua_gettable) FAKE(lua_gettop)
FAKE(lua_getupvalue) FAKE(lua_insert) FAKE(lua_iscfunction) FAKE(lua_isnumber)
FAKE(lua_isstring) FAKE(lua_isuserdata) FAKE(lua_lessthan) FAKE(lua_load) FAKE(lua_newstate)
FAKE(lua_newthread) FAKE(lua_newuserdata) FAKE(lua_next) FAKE(lua_objlen) FAKE(lua_pcall)
FAKE(lua_pushboolean) FAKE(lua_pushcclosure) FAKE(lua_pushfstring) FAKE(lua_pushinteger)
FAKE(lua_pushlightuserdata) FAKE(lua_pushlstring) FAKE(lua_pushnil) FAKE(lua_pushnumber)
FAKE(lua_pushstring) FAKE(lua_pushthread) FAKE(lua_pushvalue) FAKE(lua_pushvfstring)
FAKE(lua_rawequal) FAKE(lua_rawget) FAKE(lua_rawgeti) FAKE(lua_rawset) FAKE(lua_rawseti)
FAKE(lua_remove) FAKE(lua_replace) FAKE(lua_resume) FAKE(lua_setallocf) FAKE(lua_setfenv)
FAKE(lua_setfield) FAKE(lua_sethook) FAKE(lua_setlevel) FAKE(lua_setlocal)
FAKE(lua_setmetatable) FAKE(lua_settable) FAKE(lua_settop) FAKE(lua_setupvalue)
FAKE(lua_status) FAKE(lua_toboolean) FAKE(lua_tocfunction) FAKE(lua_tointeger)
FAKE(lua_tolstring) FAKE(lua_tonumber) FAKE(lua_topointer) FAKE(lua_tothread)
FAKE(lua_touserdata) FAKE(lua_type) FAKE(lua_typename) FAKE(lua_xmove) FAKE(lua_yield)
FAKE(luaopen_base) FAKE(luaopen_debug) FAKE(luaopen_io) FAKE(luaopen_math) FAKE(luaopen_os)
FAKE(luaopen_package) FAKE(luaopen_string) FAKE(luaopen_table)
