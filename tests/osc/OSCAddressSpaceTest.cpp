// The server's address space over real UDP on loopback: every built-in address with good and
// bad arguments, replies decoded from their bundles, and the errors it prints.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "effect/SoravelParameters.h"
#include "host/PluginLoader.h"
#include "osc/OscTestSupport.h"

using namespace osctest;

namespace {

// gtest builds a new fixture for each test, so each one starts with its own server at default
// parameter values and its own client socket. Values stored by one test cannot reach the next.
class AddressSpace : public ::testing::Test {
protected:
    // The server is opened here rather than in a constructor, and the returned port is where the
    // tests aim their packets.
    void SetUp() override { port = instance.open(); }

    Instance instance;
    Peer peer;
    int port = 0;
};

}  // namespace

TEST_F(AddressSpace, GetAnswersOneMessageBundleFromANewSocket) {
    // The value goes straight into the program, not through /set, so the test depends on /get
    // alone. 37.5 is exact in binary, which allows the plain equality check on the reply below.
    instance.effect.GetCurrentProgram()->SetParameter(soravel::kFeedback, 37.5f);
    // The arguments are the parameter id, the URL to answer to and the address the answer shall
    // carry. The server therefore needs no earlier registration to know where to reply.
    peer.send(port, (Out("/get") << soravel::kFeedback << peer.url().c_str() << "/v").end());

    uint16_t source = 0;
    const auto raw = peer.receiveRaw(&source);
    // Assertions that guard a later dereference or index are ASSERT, the others EXPECT. The next
    // one asks for 20 bytes: 8 for the name, 8 for the time tag and 4 for the size of the first
    // element.
    ASSERT_TRUE(raw);
    // Bundle framing on the wire: "#bundle", time tag 1 (at once), one element.
    ASSERT_GE(raw->size(), 20u);
    // The length 8 is given on both sides because the eighth byte is a NUL. A string built from
    // the literal alone would end after seven characters.
    EXPECT_EQ(std::string(raw->data(), 8), std::string("#bundle\0", 8));
    const unsigned char timeTag[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(raw->data() + 8, timeTag, 8), 0);
    const Packet reply = Decode(raw->data(), raw->size());
    EXPECT_EQ(reply.elements, 1);
    EXPECT_EQ(reply.address, "/v");
    ASSERT_EQ(reply.tags, "if");
    EXPECT_EQ(reply.args[0].i, soravel::kFeedback);
    EXPECT_EQ(reply.args[1].f, 37.5f);
    EXPECT_NE(source, port) << "replies come from a socket of their own";
}

TEST_F(AddressSpace, SetStoresIntoTheProgramAndRefreshesTheHost) {
    // The counter belongs to the host's log and is not reset here, so the test compares it with an
    // earlier reading and asks only for an increase.
    const int before = host::CallbackLog().updateDisplayCalls.load();
    peer.send(port, (Out("/set") << soravel::kDelayTime << 0.5f).end());
    // The round trip does two jobs: it returns the stored value, and its answer shows that the
    // /set sent before it has been handled. The display counter can therefore be read without a
    // further wait.
    EXPECT_EQ(peer.sync(port, soravel::kDelayTime), 0.5f);
    EXPECT_GT(host::CallbackLog().updateDisplayCalls.load(), before);
    // Finite values outside the range are stored as sent.
    peer.send(port, (Out("/set") << soravel::kMix << 250.0f).end());
    EXPECT_EQ(peer.sync(port, soravel::kMix), 250.0f);
    // The lowest finite float, the last value before minus infinity, which /set refuses.
    // numeric_limits::min() would not do, being the smallest positive normal number.
    peer.send(port, (Out("/set") << soravel::kDucking << -std::numeric_limits<float>::max()).end());
    EXPECT_EQ(peer.sync(port, soravel::kDucking), -std::numeric_limits<float>::max());
}

TEST_F(AddressSpace, ReplyUrlForms) {
    // Each form of the reply URL reaches the peer; the path after the port is ignored.
    const std::string p = std::to_string(peer.port());
    for (const std::string& url : {"osc.udp://127.0.0.1:" + p, "127.0.0.1:" + p,
                                   "osc.udp://127.0.0.1:" + p + "/ignored",
                                   "osc.udp://localhost:" + p}) {
        // This question takes no parameter id, so only the URL differs between rounds. The answer
        // is received before the next send, which ties a missing one to its form.
        peer.send(port, (Out("/getNumParameters") << url.c_str() << "/n").end());
        const Packet reply = peer.receive();
        EXPECT_EQ(reply.address, "/n") << url;
    }
}

TEST_F(AddressSpace, SmallQuestions) {
    const std::string url = peer.url();
    peer.send(port, (Out("/getNumParameters") << url.c_str() << "/n").end());
    Packet reply = peer.receive();
    ASSERT_EQ(reply.tags, "i");
    // A literal instead of kNumParams, so a changed parameter count must be noticed here. Ids run
    // from 0 to 18, and the bad argument table uses 19 as the first id out of range.
    EXPECT_EQ(reply.args[0].i, 19);

    for (int id = 0; id < kNumParams; ++id) {
        peer.send(port, (Out("/isParameterUsed") << id << url.c_str() << "/u").end());
        reply = peer.receive();
        EXPECT_EQ(reply.address, "/u");
        // The tag T is itself the value true and has no data bytes, so the id is the only argument
        // with content to compare.
        EXPECT_EQ(reply.tags, "iT") << id;
        EXPECT_EQ(reply.args[0].i, id);
    }

    peer.send(port, (Out("/getInfo") << soravel::kFeedback << url.c_str() << "/info").end());
    reply = peer.receive();
    // The tag string fixes both the order and the types of the reply. Default and unit are
    // compared with the parameter table, while 0, 110 and the name are literals to be updated here
    // if the parameter changes.
    ASSERT_EQ(reply.tags, "ifffsi");
    EXPECT_EQ(reply.args[0].i, soravel::kFeedback);
    EXPECT_EQ(reply.args[1].f, 0.0f);
    EXPECT_EQ(reply.args[2].f, 110.0f);
    EXPECT_EQ(reply.args[3].f, astParamInfos[soravel::kFeedback].defaultValue);
    EXPECT_EQ(reply.args[4].s, "Feedback");
    EXPECT_EQ(reply.args[5].i, int(astParamInfos[soravel::kFeedback].unit));

    peer.send(port, (Out("/ping") << url.c_str() << "/pong").end());
    reply = peer.receive();
    ASSERT_EQ(reply.tags, "ss");
    EXPECT_EQ(reply.args[0].s, "osc.udp://127.0.0.1:" + std::to_string(port));
    // The product name and version are spelled out, so this line has to follow a version change.
    EXPECT_EQ(reply.args[1].s, "Soravel 1.0.1");
}

TEST_F(AddressSpace, GetAllSendsEveryParameterInOrderFromOneSocket) {
    // Each parameter gets a value derived from its id, for example 3.25 for id 3. A reply that
    // pairs an id with another parameter's value then fails, and quarters are exact in a float.
    for (int id = 0; id < kNumParams; ++id)
        instance.effect.GetCurrentProgram()->SetParameter(id, float(id) + 0.25f);
    peer.send(port, (Out("/getAll") << peer.url().c_str() << "/all").end());
    uint16_t firstSource = 0;
    // The answer to /getAll is one packet per parameter, not one large bundle, so the loop
    // receives as many packets as there are ids. The order of arrival is part of the check.
    for (int id = 0; id < kNumParams; ++id) {
        uint16_t source = 0;
        const auto raw = peer.receiveRaw(&source);
        ASSERT_TRUE(raw) << id;
        const Packet reply = Decode(raw->data(), raw->size());
        EXPECT_TRUE(reply.bundle);
        EXPECT_EQ(reply.address, "/all");
        ASSERT_EQ(reply.tags, "if");
        EXPECT_EQ(reply.args[0].i, id);
        EXPECT_EQ(reply.args[1].f, float(id) + 0.25f);
        // The first packet sets the reference, so the comparison below starts to mean something at
        // id 1. A socket opened per reply would show up as a changed source port.
        if (id == 0) firstSource = source;
        EXPECT_EQ(source, firstSource);
    }
}

TEST_F(AddressSpace, MessagesInsideBundlesAreHandledInOrder) {
    Out packet;
    // The packet is built by hand because it nests: /set stands in the outer bundle and /get in an
    // inner one. The reply can carry 0.75 only if /set was handled first. The outer time tag of
    // 12345 lies far in the past, and the messages are still expected to run.
    packet << osc::BeginBundle(12345) << osc::BeginMessage("/set") << soravel::kSpread << 0.75f
           << osc::EndMessage << osc::BeginBundleImmediate << osc::BeginMessage("/get")
           << soravel::kSpread << peer.url().c_str() << "/inner" << osc::EndMessage
           << osc::EndBundle << osc::EndBundle;
    peer.send(port, packet);
    const Packet reply = peer.receive();
    EXPECT_EQ(reply.address, "/inner");
    ASSERT_EQ(reply.tags, "if");
    EXPECT_EQ(reply.args[1].f, 0.75f);
}

TEST_F(AddressSpace, UnknownAddressesAreIgnoredQuietly) {
    StdoutCapture out;
    peer.send(port, (Out("/nothing/here") << 1 << "x").end());
    // Address matching is case-sensitive. The arguments would be valid for /set, so only the
    // spelling keeps this message from storing a value.
    peer.send(port, (Out("/SET") << 0 << 1.0f).end());
    // The output may be read only after this round trip, since the server prints from its own
    // task. Without it an empty text could just mean that the packets were still waiting.
    peer.sync(port);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(instance.effect.value(soravel::kMix), astParamInfos[soravel::kMix].defaultValue);
}

// Every bad message prints one line and changes nothing; the server keeps answering.
TEST_F(AddressSpace, BadArgumentsPrintTheErrorAndChangeNothing) {
    const std::string url = peer.url();
    // The lambdas below copy this pointer, not the text, so url has to stay alive and unchanged
    // until the whole table has been sent.
    const char* u = url.c_str();
    // Each entry holds a function that appends the arguments, the address and the expected error.
    // Types are matched strictly: /set refuses an int and a double where it wants a float, without
    // converting them.
    const std::vector<RefusedMessage> cases = {
        {[](Out& o) { o << 3 << 1; }, "/set", "wrong argument type"},
        {[](Out& o) { o << 3 << 0.5; }, "/set", "wrong argument type"},  // a double
        {[](Out& o) { o << 3; }, "/set", "missing argument"},
        {[](Out& o) { o << 3 << 0.5f << 0.5f; }, "/set", "too many arguments"},
        {[](Out& o) { o << 19 << 0.5f; }, "/set", "parameter id out of range in set"},
        {[](Out& o) { o << -1 << 0.5f; }, "/set", "parameter id out of range in set"},
        {[](Out& o) { o << 0 << std::numeric_limits<float>::quiet_NaN(); }, "/set",
         "parameter value not finite in set"},
        {[](Out& o) { o << 5 << std::numeric_limits<float>::infinity(); }, "/set",
         "parameter value not finite in set"},
        {[](Out& o) { o << 18 << -std::numeric_limits<float>::infinity(); }, "/set",
         "parameter value not finite in set"},
        {[u](Out& o) { o << 19 << u << "/v"; }, "/get", "parameter id out of range in get"},
        {[u](Out& o) { o << -7 << u << "/v"; }, "/get", "parameter id out of range in get"},
        {[u](Out& o) { o << 5 << u; }, "/get", "missing argument"},
        {[u](Out& o) { o << "5" << u << "/v"; }, "/get", "wrong argument type"},
        {[u](Out& o) { o << u << "/v" << 1; }, "/getAll", "too many arguments"},
        {[](Out& o) { o << 1; }, "/getAllRegistered", "too many arguments"},
        {[u](Out& o) { o << u; }, "/getNumParameters", "missing argument"},
        {[u](Out& o) { o << 19 << u << "/v"; }, "/isParameterUsed",
         "parameter id out of range in isParameterUsed"},
        {[u](Out& o) { o << 19 << u << "/v"; }, "/getInfo", "parameter id out of range in getInfo"},
        {[u](Out& o) { o << 19 << u << "/v"; }, "/registerUpdate",
         "parameter id out of range in registerUpdate"},
        {[u](Out& o) { o << -1 << u << "/v"; }, "/unregisterUpdate",
         "parameter id out of range in registerUpdate"},
        {[u](Out& o) { o << 1 << u; }, "/ping", "wrong argument type"},
        {[](Out&) {}, "/exec", "missing argument"},
        {[](Out& o) { o << 5; }, "/exec", "wrong argument type"},
        {[u](Out& o) { o << "describe" << u; }, "/call", "missing argument"},
        {[](Out& o) { o << 60.0f << 1.0f; }, "/startNote", "wrong argument type"},
        {[](Out& o) { o << 60; }, "/stopNote", "missing argument"},
    };
    ExpectEachRefused(peer, port, cases);
    // All parameters are compared, not just the ids named in the table, so a refused message that
    // wrote to some other parameter is noticed too.
    for (int id = 0; id < kNumParams; ++id)
        EXPECT_EQ(instance.effect.value(id), astParamInfos[id].defaultValue) << id;
}

TEST_F(AddressSpace, UnparseablePacketsAreReportedAndTheServerKeepsListening) {
    const std::string parseError = "osc::Exception in TaskMain(): ";
    const std::string missing = "error while parsing message: /set: missing argument\n";
    struct Case {
        std::string packet;
        std::string output;  // what the server prints: its start
    };
    // Explicit lengths keep the NUL bytes inside the packets. In the bundle with the oversized
    // element the last four bytes read 0x00000100, so it claims 256 bytes where none follow. A
    // size of 0xfffffffc is -4, which cancels the four bytes of the size field itself, so a reader
    // adding both would never advance.
    std::vector<Case> cases = {
        {std::string("abc"), parseError},                        // not a multiple of four
        {std::string("/set\0\0\0\0", 8), missing},               // no type tags: no arguments
        {std::string("/set\0\0\0\0,if\0", 12), parseError},      // arguments missing from the data
        {std::string("/set\0\0\0\0,q\0\0", 12), parseError},     // unknown type tag
        {std::string("/x\0\0,s\0\0abcd", 12), parseError},       // string without terminator
        {std::string("#bundle\0", 8), parseError},               // bundle without time tag
        {std::string("#bundle\0\0\0\0\0\0\0\0\1\0\0\1\0", 20), parseError},  // element too large
        {std::string(3000, '\xff'), parseError},                 // noise
        // A blob whose size runs far past the packet (crashed oscpack's parser).
        {std::string("/x\0\0,bb\0\x7f\xff\xff\xf0", 12) + std::string(8, 'b'), parseError},
        {std::string("/x\0\0,b\0\0\xff\xff\xff\xfc", 12), parseError},
        // Padding that is not zeros: oscpack sees the address end later and reads blobs
        // this check never saw (a crash the fuzzer found).
        {std::string("c/\0002eex\000,siFFFFF"
                     "FFFFFsbbbbbbbbbb"
                     "bbb\000\000\000\000\000\000\000\000\000\000bb\000"
                     "\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000"
                     "\000\000\000\000\000\000\001\000\000\000\000\000\000\000\000\000"
                     "\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000"
                     "\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000"
                     "\000\000\000\000\000\000\000\000\000\000\000b\000\000\000\000"
                     "/exec\000\000\012,siFF\032\000\000"
                     "\000F'\376",
                     148),
         parseError},
        // A negative bundle element size (oscpack would loop for ever).
        {std::string("#bundle\0\0\0\0\0\0\0\0\1\xff\xff\xff\xfc", 20), parseError},
        {std::string("#bundle\0\0\0\0\0\0\0\0\1\xff\xff\xff\xe8", 20), parseError},
    };
    // 200 bundles inside each other, the innermost empty: well-formed, and handled quietly.
    const std::string header = std::string("#bundle\0", 8) + std::string(7, '\0') + "\1";
    // The innermost bundle is a bare header of 16 bytes. Each round puts another header and a size
    // field around it, 20 bytes more, so the finished packet has 16 + 200 * 20 = 4016 bytes.
    std::string nested = header;
    for (int depth = 0; depth < 200; ++depth) {
        const uint32_t n = uint32_t(nested.size());
        // OSC sizes are big-endian, so the highest byte comes first. The first round writes 16 as
        // 00 00 00 10, the last one 3996 as 00 00 0f 9c.
        const char size[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        nested = header + std::string(size, 4) + nested;
    }
    cases.push_back({nested, ""});
    // The same with the outer element claiming four bytes more than the packet holds.
    std::string broken = nested;
    // Byte 19 is the lowest byte of the outer size field, which follows the 16-byte header. Adding
    // 4 turns 0x9c into 0xa0 without a carry, so the element claims 4000 bytes where 3996 follow.
    // The size stays a multiple of four, leaving the overrun as the only error.
    broken[19] = char(broken[19] + 4);
    cases.push_back({broken, parseError});

    for (const Case& c : cases) {
        StdoutCapture out;
        // The size is passed along because most packets contain NUL bytes.
        peer.send(port, c.packet.data(), c.packet.size());
        peer.sync(port);
        const std::string text = out.text();
        // Quiet cases need a branch of their own: a prefix of length zero would match whatever was
        // printed. For the others only the start is compared, as the rest of the line depends on
        // the exception.
        if (c.output.empty())
            EXPECT_EQ(text, "") << c.packet.size();
        else
            EXPECT_EQ(text.substr(0, c.output.size()), c.output) << c.packet.size() << " " << text;
    }
    EXPECT_EQ(peer.sync(port, soravel::kMix), astParamInfos[soravel::kMix].defaultValue);
    EXPECT_EQ(instance.osc.ActivePort(), port);
}

TEST_F(AddressSpace, RepliesThatCannotBeSentFailThatMessageOnly) {
    {
        // A broadcast address: the socket layer refuses to connect without SO_BROADCAST.
        StdoutCapture out;
        peer.send(port, (Out("/get") << 0 << "osc.udp://127.255.255.255:9" << "/v").end());
        // /getAll uses one socket for its whole answer, so the failed connect ends it at once and
        // prints a single error, not one per parameter.
        peer.send(port, (Out("/getAll") << "127.255.255.255:9" << "/v").end());
        peer.sync(port);
        // These errors end in two newlines where the other refusals end in one, and the exact
        // comparison includes both.
        EXPECT_EQ(out.text(),
                  "error while parsing message: /get: unable to connect udp socket\n\n"
                  "error while parsing message: /getAll: unable to connect udp socket\n\n");
    }
    // No port, a name that does not resolve (address 0), port 0: whatever the socket layer
    // makes of them, the server goes on answering.
    for (const char* url : {"127.0.0.1", "osc.udp://no-such-host.invalid:9", "127.0.0.1:0"}) {
        // No output is captured in this loop, because what is printed for these URLs is left open.
        // Names under .invalid are reserved and never resolve.
        peer.send(port, (Out("/get") << 0 << url << "/v").end());
        peer.send(port, (Out("/getAll") << url << "/v").end());
    }
    peer.sync(port);
    EXPECT_EQ(instance.osc.ActivePort(), port);
}

TEST_F(AddressSpace, ReplyPathTooLongForAPacket) {
    StdoutCapture out;
    // The path has 1101 characters and takes 1104 bytes in a packet with its terminator and
    // padding. The request can carry it as an argument, but the reply, which needs it as its
    // address, runs out of room.
    const std::string path = "/" + std::string(1100, 'p');
    peer.send(port, (Out("/get") << 0 << peer.url().c_str() << path.c_str()).end());
    peer.sync(port);
    EXPECT_EQ(out.text(), "error while parsing message: /get: out of buffer memory\n");
}

TEST(AddressSpaceWithoutScripts, ScriptAddressesSayThereIsNoLua) {
    // The fixture always builds its Instance with the default argument, so this test is a plain
    // TEST and makes its own with false, which leaves the server without scripts.
    Instance instance(false);
    const int port = instance.open();
    Peer peer;
    StdoutCapture out;
    // All three messages have complete arguments of the right types, so the absence of Lua is the
    // only reason left to refuse them.
    peer.send(port, (Out("/exec") << "describe").end());
    peer.send(port, (Out("/call") << "describe" << peer.url().c_str() << "/r").end());
    peer.send(port, (Out("/startNote") << 60 << 1.0f).end());
    // The round trip also shows that parameter questions are still answered when there are no
    // scripts.
    peer.sync(port);
    EXPECT_EQ(out.text(),
              "error while parsing message: /exec: no Lua support from OSC\n"
              "error while parsing message: /call: no Lua support from OSC\n"
              "error while parsing message: /startNote: no Lua support from OSC\n");
}
