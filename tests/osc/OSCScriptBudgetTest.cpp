// Remote calls into scripts that never return: each is stopped within its budget, says so
// with "@@@ ", and the server task answers the next request.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <functional>
#include <string>

#include "effect/SoravelParameters.h"
#include "osc/OscTestSupport.h"

using namespace osctest;

namespace {

TEST(ScriptBudgetsOverOsc, ARemoteCallThatNeverEndsIsStoppedAndTheNextRequestIsAnswered) {
    Instance instance;
    const int port = instance.open();
    Peer peer;
    const std::string url = peer.url();
    {
        lua_State* L = instance.midi->LuaInit();
        std::lock_guard<Wz::CriticalRegion> lock(instance.midi->ScriptLock());
        const std::string notes = "requestNoteOn(99, function() while true do end end)";
        ASSERT_EQ(luaL_loadbuffer(L, notes.data(), notes.size(), "@notes.lua"), 0);
        ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
    }
    struct Case {
        const char* address;
        std::function<void(Out&)> args;
        std::string report;  // what follows the script's position
        std::string error;   // the server's own line, if any
    };
    const Case cases[] = {
        {"/exec", [](Out& m) { m << "spin"; },
         ": script interrupted: /exec spin ran longer than 2 s\n",
         "error while parsing message: /exec: failed to exec function\n"},
        {"/call", [&](Out& m) { m << "spin" << url.c_str() << "/never"; },
         ": script interrupted: /call spin ran longer than 2 s\n",
         "error while parsing message: /call: failed to exec function\n"},
        {"/startNote", [](Out& m) { m << 99 << 1.0f; },
         ": script interrupted: /startNote ran longer than 2 s\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        StdoutCapture out;
        Out message(c.address);
        c.args(message);
        peer.send(port, message.end());
        // Answered once the call has been stopped; a reply of the stopped call never comes.
        EXPECT_EQ(peer.sync(port, soravel::kMix), 50.0f);
        // Other instances' tasks (a test before may have left one detached) print too.
        const std::string text = out.text();
        const size_t report = text.find(c.report);
        ASSERT_NE(report, std::string::npos) << text;
        const size_t line = text.rfind('\n', report);
        EXPECT_EQ(text.compare(line == std::string::npos ? 0 : line + 1, 4, "@@@ "), 0) << text;
        EXPECT_NE(text.find(c.error), std::string::npos) << text;
    }
}

}  // namespace
