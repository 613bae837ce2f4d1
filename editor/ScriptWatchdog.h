// How long one call into a layout script may run. The layout state runs on the host's
// interface thread, where a script that never returns would hang the host: a count hook
// ends a call that has run longer than the limit, with an error that names the limit and
// where the script was.
#pragma once

#include <cstdint>

struct lua_Debug;
struct lua_State;

namespace Wz {

class ScriptWatchdog {
public:
    static constexpr uint64_t kLimitNanoseconds = 5000000000ull;
    /// The error text of an ended call: this, after the position where the script was.
    static constexpr const char* kEndedText = "script ended: it ran longer than 5 s";

    /// lua_pcall of the function below the nargs arguments, ended after kLimitNanoseconds.
    /// Answers the Lua status; the error message is on the stack as lua_pcall leaves it.
    /// Calls may nest (a script function that calls back into the state): the inner call
    /// runs within what is left of the outer one's time.
    static int ProtectedCall(lua_State* L, int nargs, int nresults);

private:
    static void Hook(lua_State* L, lua_Debug* ar);
};

}  // namespace Wz
