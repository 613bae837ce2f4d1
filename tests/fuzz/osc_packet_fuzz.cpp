// libFuzzer target: any datagram into the OSC server's packet handler, exactly as the
// receive loop hands one over, with a MIDI script behind /exec, /call and the notes.
// Replies go wherever the packets say: run it inside `unshare -n` (only loopback).
#include <cstddef>
#include <cstdint>
#include <fstream>

#include <ip/IpEndpointName.h>

#include "osc/OSCServer.h"
#include "support/FakeEffect.h"
#include "support/FakeMIDIHelper.h"
#include "support/TestSupport.h"

namespace {

VstIntPtr HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

// Functions a packet may reach; none of them loops or blocks.
const char kScript[] = R"lua(
requestAllNoteOn(function(c, n, v) last = {c, n, v} end)
requestAllNoteOff(function(c, n, v) last = nil end)
function echo(...) return ... end
function count(...) return select("#", ...) end
function fail() error("deliberate") end
function bad() return {} end
function send(url, path, format, ...)
    if format then sendOSC(url, path, format, {...}) else sendOSC(url, path, {...}) end
end
)lua";

struct Target {
    testsupport::IsolatedEnvironment env;
    testsupport::FakeEffect effect{HostCallback};
    testsupport::FakeEngine midi{&effect};
    Wz::OSCServer server{&effect, &midi};

    Target() {
        std::ofstream(env.userScripts() + "/fuzz.lua") << kScript;
        midi.LuaInit();
        // Registered paths as scripts make them (that path of the script functions needs the
        // whole OSCHelper): one of one parameter, one with two lists of two.
        server.AddRegisteredPath("/reg", {{0, 0.0f, 1.0f}});
        server.AddRegisteredPath("/pair", {{1, 0.0f, 1.0f}, {2, 0.0f, 5.0f}});
        server.AddRegisteredPath("/pair", {{3, 0.5f, 2.0f}, {18, 0.0f, 100.0f}});
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Subscriptions from the packets pile up for good (a client may add as many as it
    // likes): start afresh now and then so that a long run stays within memory.
    static Target* target = nullptr;
    static unsigned runs = 0;
    if (runs++ % 100000 == 0) {
        delete target;
        target = new Target;
    }
    // What the receive loop can hand over: at most its 4098-byte buffer.
    if (size > 4098) size = 4098;
    target->server.ProcessPacket(reinterpret_cast<const char*>(data), int(size),
                                 IpEndpointName(0x7f000001ul, 9));
    return 0;
}
