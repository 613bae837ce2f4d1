// The server's entries into the MIDI script (/exec, /call, /startNote, /stopNote), the paths
// scripts register for parameters, and sendOSC.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "effect/SoravelParameters.h"
#include "osc/OscTestSupport.h"

using namespace osctest;

namespace {

// Each test gets a fresh server instance and one peer socket. Messages go out from that socket and
// are handled in order, so a test can send several without waiting and let the reply to the last
// one prove that the earlier ones are done.
class Scripts : public ::testing::Test {
protected:
    void SetUp() override { port = instance.open(); }

    // Ends the message itself, so callers pass it still open. It returns the next packet that
    // reaches the peer, so the message has to name this peer's URL as reply address, and replies
    // to earlier requests must already have been read.
    Packet call(Out& message) {
        peer.send(port, message.end());
        return peer.receive();
    }
    // /exec of one of the test script's functions with text arguments.
    void exec(const char* function, std::initializer_list<const char*> args = {}) {
        // Returns without waiting for the server. A test that depends on the effect has to follow
        // up with a sync or a /call. All arguments travel as texts, so an index arrives as "0" and
        // not as a number.
        Out message("/exec");
        message << function;
        for (const char* a : args) message << a;
        peer.send(port, message.end());
    }

    Instance instance;
    Peer peer;
    int port = 0;
};

// Reads the float field whatever the type tag says, so it suits only replies made up of numbers. A
// reply without arguments gives an empty vector.
std::vector<float> Floats(const Packet& p) {
    std::vector<float> values;
    for (const Arg& a : p.args) values.push_back(a.f);
    return values;
}

}  // namespace

TEST_F(Scripts, CallAnswersTheResults) {
    const std::string url = peer.url();
    struct Case {
        const char* function;
        std::string tags;
        std::vector<std::string> texts;  // of the string results, in order
    };
    const Case cases[] = {
        {"numberNilText", "f", {}},  // stops at the first nil
        {"nothing", "", {}},         // a message without arguments
        {"mixed", "fsf", {"word"}},  // a text that reads as a number becomes a float
        {"seventeen", "ffffffffffffffff", {}},  // 16 results at most
    };
    for (const Case& c : cases) {
        Out message("/call");
        // The order is fixed: function name, URL to answer to, path of the answer, and only then
        // the arguments of the function.
        message << c.function << url.c_str() << "/result";
        const Packet reply = call(message);
        EXPECT_TRUE(reply.bundle) << c.function;
        EXPECT_EQ(reply.address, "/result") << c.function;
        EXPECT_EQ(reply.tags, c.tags) << c.function;
        std::vector<std::string> texts;
        for (const Arg& a : reply.args)
            if (a.tag == 's') texts.push_back(a.s);
        EXPECT_EQ(texts, c.texts) << c.function;
    }
    // The table above compares only tags and texts, so the numbers of the same function are
    // checked here. The third result is the text that reads as a number, hence a float at index 2,
    // after the word at index 1.
    Out message("/call");
    message << "mixed" << url.c_str() << "/m";
    const Packet mixed = call(message);
    ASSERT_EQ(mixed.args.size(), 3u);
    EXPECT_EQ(mixed.args[0].f, 2.5f);
    EXPECT_EQ(mixed.args[2].f, 7.0f);
}

TEST_F(Scripts, ArgumentsReachTheFunctionByTypeTag) {
    Out message("/call");
    // Covers float, double, int32 and int64 next to the types without a number. The large values
    // show up any narrowing: 8589934597 is 2^33 + 5, which cut to 32 bits would be 5, and
    // -4294967296 is -2^32, which would be 0.
    message << "describe" << peer.url().c_str() << "/d" << true << false << 0.5f << 2.25 << 7
            << osc::int64(8589934597LL) << "text" << osc::OscNil << osc::int64(-4294967296LL);
    const Packet reply = call(message);
    ASSERT_EQ(reply.tags, "s");
    EXPECT_EQ(reply.args[0].s,
              "args boolean:true boolean:false number:0.5 number:2.25 number:7 "
              "number:8589934597 string:text nil:nil number:-4294967296");
}

TEST_F(Scripts, ExecChangesTheScriptsState) {
    Out set("/exec");
    set << "setFlag" << 42;
    peer.send(port, set.end());
    Out get("/call");
    get << "getFlag" << peer.url().c_str() << "/flag";
    // The flag was sent as an integer and comes back as a float, because numeric results are
    // answered with the tag f. Seeing 42 also shows that both requests ran in the same Lua state.
    const Packet reply = call(get);
    EXPECT_EQ(Floats(reply), std::vector<float>{42.0f});
}

TEST_F(Scripts, ScriptErrorsAndRefusedFunctions) {
    const std::string url = peer.url();
    const char* u = url.c_str();
    // Each entry holds the writer of the arguments, the address and the error text expected from
    // the server. The lambdas copy only the pointer u, so url has to outlive the list.
    const std::vector<RefusedMessage> cases = {
        {[u](Out& o) { o << "numberTextBool" << u << "/r"; }, "/call",
         "unhandled argument type return from call"},
        {[u](Out& o) { o << "fails" << u << "/r"; }, "/call", "failed to exec function"},
        {[](Out& o) { o << "fails"; }, "/exec", "failed to exec function"},
        {[](Out& o) { o << "noSuchFunction"; }, "/exec", "failed to exec function"},
        {[](Out& o) { o << "isVST"; }, "/exec", "failed to exec function"},  // not a function
        {[](Out& o) { o << "describe" << osc::Blob("x", 1); }, "/exec",
         "unhandled argument type to exec"},
        {[](Out& o) { o << "describe" << 'c'; }, "/exec", "unhandled argument type to exec"},
        // The libraries' functions are not callable from the network, however harmless.
        {[](Out& o) { o << "dofile" << "/dev/null"; }, "/exec", "failed to exec function"},
        {[](Out& o) { o << "loadstring" << "flag = 1"; }, "/exec", "failed to exec function"},
        {[](Out& o) { o << "loadfile" << "/dev/null"; }, "/exec", "failed to exec function"},
        {[](Out& o) { o << "require" << "os"; }, "/exec", "failed to exec function"},
        {[](Out& o) { o << "setfenv" << 1; }, "/exec", "failed to exec function"},
        {[u](Out& o) { o << "tostring" << u << "/r" << 1; }, "/call", "failed to exec function"},
        {[u](Out& o) { o << "os.exit" << u << "/r"; }, "/call", "failed to exec function"},
        // The plug-in's own functions refuse what they refuse from scripts.
        {[](Out& o) { o << "setParameter" << "Mix" << std::numeric_limits<float>::quiet_NaN(); },
         "/exec", "failed to exec function"},
    };
    // Gives the flag a known text before the refused calls, so the /call at the end can tell
    // whether the state still holds it.
    exec("setFlag", {"flag"});
    ExpectEachRefused(peer, port, cases);
    // The NaN case names Mix, so an unchanged default shows that the value was refused before it
    // was stored.
    EXPECT_EQ(instance.effect.value(soravel::kMix), astParamInfos[soravel::kMix].defaultValue);
    // The state is unharmed: the stack is balanced and the script still answers.
    Out get("/call");
    get << "getFlag" << url.c_str() << "/flag";
    const Packet reply = call(get);
    ASSERT_EQ(reply.tags, "s");
    EXPECT_EQ(reply.args[0].s, "flag");
    lua_State* L = instance.midi->LuaInit();
    // The server task runs scripts on this same Lua state, so the stack may be inspected only
    // while the script lock is held.
    std::lock_guard<Wz::CriticalRegion> lock(instance.midi->ScriptLock());
    // Calls refused halfway, such as the blob after a valid function name, must also remove what
    // they had already pushed. One leftover per refusal would add up here.
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(Scripts, SystemScriptFunctionsStayCallable) {
    Out message("/exec");
    message << "setParameter" << "Mix" << 66.0f;
    peer.send(port, message.end());
    EXPECT_EQ(peer.sync(port, soravel::kMix), 66.0f);
}

TEST_F(Scripts, NotesReachTheCallbacksOnChannelTwo) {
    const std::string url = peer.url();
    struct Case {
        const char* address;
        int note;
        float velocity;
        const char* function;
        std::vector<float> seen;  // channel, note, velocity
    };
    // Velocity is scaled by 127 and its fraction dropped: 0.5 gives 63.5 and so 63, while 2.0
    // gives 254 and is not limited to 127. Note 0x13C is 316, and 316 - 256 leaves 60.
    const Case cases[] = {
        {"/startNote", 60, 1.0f, "lastNoteOn", {2, 60, 127}},
        {"/startNote", 61, 0.5f, "lastNoteOn", {2, 61, 63}},
        {"/startNote", 62, 0.0f, "lastNoteOn", {2, 62, 0}},  // still a note-on
        {"/startNote", 0x13C, 1.0f, "lastNoteOn", {2, 60, 127}},  // the note's low 8 bits
        {"/startNote", 63, 2.0f, "lastNoteOn", {2, 63, 254}},  // 254: low 8 bits of 254
        {"/stopNote", 64, 1.0f, "lastNoteOff", {2, 64, 127}},
    };
    for (const Case& c : cases) {
        // The note messages bring no reply of their own. The /call sent after them asks the script
        // what its callback recorded, and its answer also shows that the note has been handled.
        peer.send(port, (Out(c.address) << c.note << c.velocity).end());
        Out ask("/call");
        ask << c.function << url.c_str() << "/note";
        EXPECT_EQ(Floats(call(ask)), c.seen) << c.address << " " << c.note << " " << c.velocity;
    }
}

TEST_F(Scripts, ARegisteredPathReplacesTheBuiltInSet) {
    exec("register", {"/set", "Mix"});
    peer.send(port, (Out("/set") << 42.0f).end());
    EXPECT_EQ(peer.sync(port, soravel::kMix), 42.0f);

    StdoutCapture out;
    // This is the built-in form, index and then value. The registered path expects a float first,
    // so the integer index is now a type error instead of selecting a parameter.
    peer.send(port, (Out("/set") << soravel::kDelayTime << 0.5f).end());
    // Waits until the message has been handled; reading the captured output earlier could miss the
    // error line.
    peer.sync(port);
    EXPECT_EQ(out.text(), "error while parsing message: /set: wrong argument type\n");
    EXPECT_EQ(instance.effect.value(soravel::kDelayTime),
              astParamInfos[soravel::kDelayTime].defaultValue);
}

TEST_F(Scripts, NormalizedPathsMapOntoTheRange) {
    // A normalised 0.5 lands in the middle of the Feedback range, 0.5 × 110 = 55. Below, 1.0 gives
    // the upper end of the LFO speed, 20.
    exec("registerNormalized", {"/fb", "Feedback"});
    peer.send(port, (Out("/fb") << 0.5f).end());
    EXPECT_EQ(peer.sync(port, soravel::kFeedback), 55.0f);
    exec("registerNormalized", {"/speed", "LFO 1 Speed"});
    peer.send(port, (Out("/speed") << 1.0f).end());
    EXPECT_EQ(peer.sync(port, soravel::kLfo1Speed), 20.0f);
}

// A value that is not finite, also one that a normalised path's scale takes beyond the
// float range, is refused for the whole message: no parameter of any list changes.
TEST_F(Scripts, RegisteredPathsRefuseValuesThatAreNotFinite) {
    // Two lists on one path: the first value of a message goes to Mix and Spread, the second to
    // Dry Mix and Delay Time.
    exec("register", {"/pair", "Mix", "Dry Mix"});
    exec("register", {"/pair", "Spread", "Delay Time"});
    exec("registerNormalized", {"/fb", "Feedback"});
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    StdoutCapture out;
    // The bad value comes second here and first in the next message. With 10 in front, Mix would
    // already have changed if values were stored one by one while being checked.
    peer.send(port, (Out("/pair") << 10.0f << kNaN).end());
    peer.send(port, (Out("/pair") << -kInf << 10.0f).end());
    peer.send(port, (Out("/fb") << 1e37f).end());  // 110 × 1e37 is no float
    peer.sync(port);
    EXPECT_EQ(out.text(), "error while parsing message: /pair: parameter value not finite\n"
                          "error while parsing message: /pair: parameter value not finite\n"
                          "error while parsing message: /fb: parameter value not finite\n");
    for (int id : {soravel::kMix, soravel::kDryMix, soravel::kSpread, soravel::kDelayTime,
                   soravel::kFeedback})
        EXPECT_EQ(instance.effect.value(id), astParamInfos[id].defaultValue) << id;

    // 110 × 1e36 is 1.1e38, still below the float maximum of about 3.4e38, whereas the 1.1e39
    // refused above lies beyond it.
    peer.send(port, (Out("/fb") << 1e36f).end());  // finite once mapped: stored unclamped
    EXPECT_EQ(peer.sync(port, soravel::kFeedback), 110.0f * 1e36f);
}

TEST_F(Scripts, PathsForSeveralParametersAndFurtherRegistrations) {
    exec("register", {"/two", "0", "1"});  // texts that read as numbers are indices
    peer.send(port, (Out("/two") << 10.0f << 20.0f).end());
    peer.sync(port);
    EXPECT_EQ(instance.effect.value(0), 10.0f);
    EXPECT_EQ(instance.effect.value(1), 20.0f);

    {
        StdoutCapture out;
        // One value for a path of two parameters. The message is refused as a whole: parameter 0
        // keeps 10 although a value for it was present.
        peer.send(port, (Out("/two") << 30.0f).end());
        exec("register", {"/two", "Size"});  // another length: refused, the script goes on
        peer.sync(port);
        // The first line comes from the server refusing the message, the second, marked with "@@@
        // ", from the script call that tried to register a list of another length.
        EXPECT_EQ(out.text(),
                  "error while parsing message: /two: missing argument\n"
                  "@@@ inconsistent sizes in RegisterOSCPathForParameter\n");
        EXPECT_EQ(instance.effect.value(0), 10.0f);
    }

    // The new list has the same length as the first, so it is added beside it. The value 1.0 then
    // reaches parameters 0 and 2, and 0.25 reaches 1 and 3.
    exec("register", {"/two", "2", "3"});  // a second list: one message sets four parameters
    peer.send(port, (Out("/two") << 1.0f << 0.25f).end());
    peer.sync(port);
    EXPECT_EQ(instance.effect.value(0), 1.0f);
    EXPECT_EQ(instance.effect.value(1), 0.25f);
    EXPECT_EQ(instance.effect.value(2), 1.0f);
    EXPECT_EQ(instance.effect.value(3), 0.25f);
}

TEST_F(Scripts, BadParameterReferencesRaiseScriptErrors) {
    const std::string url = peer.url();
    struct Case {
        std::function<void(Out&)> reference;
        std::string error;
    };
    // Indices run from 0 to 18, so 18 is the last one accepted and 19 the first refused. Names and
    // numbers are both valid references.
    const std::vector<Case> cases = {
        {[](Out& o) { o << "No Such"; }, "parameter not found: 'No Such'"},
        {[](Out& o) { o << 19; }, "parameter out of range: 19"},
        {[](Out& o) { o << -1; }, "parameter out of range: -1"},
        {[](Out& o) { o << "Delay Time"; }, "ok"},
        {[](Out& o) { o << 18; }, "ok"},
    };
    for (const Case& c : cases) {
        Out message("/call");
        // After the reply path come the function's own arguments, the path to register and then
        // the reference. The script function hands back the error as its text result, so even a
        // failed registration is answered.
        message << "tryRegister" << url.c_str() << "/r" << "/p";
        c.reference(message);
        const Packet reply = call(message);
        ASSERT_EQ(reply.tags, "s") << c.error;
        EXPECT_EQ(reply.args[0].s, c.error);
    }
}

// sendOSC as both script states see it: a function of the Lua state, no server involved.
class SendOSC : public ::testing::Test {
protected:
    // Uses peer in its body, which works because peer is declared before L and is therefore
    // constructed first. Chunks find the peer's URL in the global of the same name.
    SendOSC() : L(luaL_newstate()) {
        luaL_openlibs(L);
        lua_register(L, "sendOSC", &Wz::OSCHelper::LuaSendOSC);
        lua_pushstring(L, peer.url().c_str());
        lua_setglobal(L, "peer");
    }
    ~SendOSC() override { lua_close(L); }

    /// Runs the chunk; answers its error text, "" when it succeeded.
    std::string run(const std::string& chunk) {
        if (luaL_dostring(L, chunk.c_str()) == 0) return "";
        // Copies the text before the pop, since Lua guarantees the pointer only while the value is
        // on the stack.
        std::string error = lua_tostring(L, -1);
        lua_pop(L, 1);
        return error;
    }

    Peer peer;
    lua_State* L;
};

TEST_F(SendOSC, CallForms) {
    struct Case {
        const char* chunk;
        std::string tags;
        std::vector<Arg> args;
    };
    // Each helper sets the tag and one value and leaves the other fields at their defaults, which
    // lets the loop below compare all three value fields whatever the type.
    auto f = [](float v) { Arg a; a.tag = 'f'; a.f = v; return a; };
    auto i = [](int32_t v) { Arg a; a.tag = 'i'; a.i = v; return a; };
    auto s = [](const char* v) { Arg a; a.tag = 's'; a.s = v; return a; };
    // The format letter i turns a number into an integer, dropping the fraction: 2.75 becomes 2.
    // With x the value goes out as it would without a format, so 1.5 stays a float. Texts that
    // read as numbers count as numbers, while 'seven' stays a text even under i.
    const std::vector<Case> cases = {
        {"sendOSC(peer, '/p')", "", {}},
        {"sendOSC(peer, '/p', {1, 'a'})", "fs", {f(1), s("a")}},
        {"sendOSC(peer, '/p', 'i', {1})", "i", {i(1)}},
        {"sendOSC(peer, '/p', 'xi', {1.5, 2.75})", "fi", {f(1.5f), i(2)}},
        {"sendOSC(peer, '/p', 'ii', {'7', 'seven'})", "is", {i(7), s("seven")}},
        {"sendOSC(peer, '/p', {'2.5'})", "f", {f(2.5f)}},
        {"sendOSC(peer, '/p', {})", "", {}},
        {"sendOSC(peer, '/p', {1}, 'ignored', 'too')", "", {}},  // other counts: no arguments
        {"sendOSC(peer, 12, {3})", "f", {f(3)}},  // a number as path is its text
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(c.chunk), "") << c.chunk;
        const Packet p = peer.receive();
        EXPECT_TRUE(p.bundle) << c.chunk;
        // In OSC the time tag 1 means "immediately".
        EXPECT_EQ(p.timeTag, 1u) << c.chunk;
        EXPECT_EQ(p.elements, 1) << c.chunk;
        // The expected path is derived from the chunk's own text, so a new case containing ", 12,"
        // would also be expected to arrive at "12".
        EXPECT_EQ(p.address, std::string(c.chunk).find(", 12,") != std::string::npos ? "12" : "/p");
        // Has to stop the test on a mismatch, because the loop below indexes the received
        // arguments by the expected count.
        ASSERT_EQ(p.tags, c.tags) << c.chunk;
        for (std::size_t k = 0; k < c.args.size(); ++k) {
            EXPECT_EQ(p.args[k].i, c.args[k].i) << c.chunk;
            EXPECT_EQ(p.args[k].f, c.args[k].f) << c.chunk;
            EXPECT_EQ(p.args[k].s, c.args[k].s) << c.chunk;
        }
    }
}

TEST_F(SendOSC, Errors) {
    struct Case {
        const char* chunk;
        const char* error;  // the start of the message
    };
    // With three arguments the last must be a table, so a text there is refused for its type
    // before its length matters. A valid first element does not help: {1, {}} fails as a whole.
    // The 2000 characters exceed the message buffer both as path and as argument.
    const Case cases[] = {
        {"sendOSC(peer, '/p', 'if', {1})", "format string length mismatch in sendOSC"},
        {"sendOSC(peer, '/p', {true})", "unhandled argument type return from call"},
        {"sendOSC(peer, '/p', {1, {}})", "unhandled argument type return from call"},
        {"sendOSC(peer, '/p', ('x'):rep(2000))", "bad argument #3 to 'sendOSC' (table expected"},
        {"sendOSC(peer, '/p', 'i', 5)", "bad argument #4 to 'sendOSC' (table expected"},
        {"sendOSC(nil, '/p')", "bad argument #1 to 'sendOSC' (string expected"},
        {"sendOSC(peer, {}, {})", "bad argument #2 to 'sendOSC' (string expected"},
        {"sendOSC(peer, '/' .. ('x'):rep(2000))", "out of buffer memory"},
        {"sendOSC(peer, '/p', {('x'):rep(2000)})", "out of buffer memory"},
    };
    for (const Case& c : cases) {
        const std::string error = run(c.chunk);
        // Searches the whole text because Lua puts the chunk's position in front of messages
        // raised from a script.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.chunk << " gave " << error;
    }
    // Nothing was sent by any of them.
    ASSERT_EQ(run("sendOSC(peer, '/after')"), "");
    // The peer reads packets in the order they arrived, so anything sent by a failed chunk would
    // turn up here in place of "/after".
    EXPECT_EQ(peer.receive().address, "/after");
}
