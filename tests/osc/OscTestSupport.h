// What the OSC tests share: a small effect and MIDI helper around a real server, a UDP
// peer on loopback that sends OSC and decodes what comes back, and a capture of the
// standard output the server reports on.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <osc/OscOutboundPacketStream.h>

#include "osc/OSCHelper.h"
#include "support/FakeEffect.h"
#include "support/FakeMIDIHelper.h"
#include "support/TestSupport.h"

namespace osctest {

constexpr auto kPatience = std::chrono::seconds(10);  // for things that do happen

/// Two programs, so that a program change can be tried.
class TestEffect : public testsupport::FakeEffect {
public:
    TestEffect();
};

using TestMIDIHelper = testsupport::FakeMIDIHelper;

/// The script the instances run: functions for /exec and /call, note callbacks that
/// remember the last note, and wrappers around the OSC script functions.
extern const char kTestScript[];

/// One effect instance as the plug-in wires it: effect, MIDI helper with the test script,
/// OSC server with its tasks started, in a private environment.
class Instance {
public:
    explicit Instance(bool withMidi = true);
    /// Stops scripts first, as the effect does, then the tasks.
    ~Instance();

    /// SetPort on a free port and wait until it is open; answers the port.
    int open();
    /// SetPort(port) and wait until the server reports it open.
    void openOn(int port);

    testsupport::IsolatedEnvironment env;
    TestEffect effect;
    std::unique_ptr<TestMIDIHelper> midi;
    Wz::OSCHelper osc;
};

using testsupport::FreePort;
/// True when the port can be bound, so nobody listens on it.
bool PortIsFree(int port);
/// The UDP ports this process has sockets bound to.
std::set<int> BoundUdpPorts();
/// The threads of this process.
int ThreadCount();
/// Polls until the condition holds or kPatience passes; answers the last result.
template <class Condition>
bool Eventually(Condition condition);

/// One decoded argument.
struct Arg {
    char tag;
    int32_t i = 0;
    float f = 0;
    std::string s;
};

/// A received packet, taken apart: bundle framing and the first message.
struct Packet {
    bool bundle = false;
    uint64_t timeTag = 0;
    int elements = 0;
    std::string address;
    std::string tags;
    std::vector<Arg> args;
    uint16_t sourcePort = 0;
};

/// Builds one outgoing message (or, with BeginBundle, a bundle) in a 4 KiB buffer.
class Out {
public:
    explicit Out(const char* address);
    Out();  // empty: stream what you like, bundles included
    Out(const Out&) = delete;  // the stream points into the buffer
    Out& operator=(const Out&) = delete;
    template <class T>
    Out& operator<<(const T& value) {
        m_stream << value;
        return *this;
    }
    /// Ends the message started by the constructor.
    Out& end();
    const char* data() const { return m_stream.Data(); }
    std::size_t size() const { return m_stream.Size(); }

private:
    char m_buffer[4096];
    osc::OutboundPacketStream m_stream;
};

/// A UDP peer that speaks OSC.
class Peer : public testsupport::UdpPeer {
public:
    using UdpPeer::send;
    void send(int toPort, const Out& message) const { send(toPort, message.data(), message.size()); }
    /// The next datagram, waiting up to `wait`.
    std::optional<std::vector<char>> receiveRaw(
        uint16_t* sourcePort = nullptr,
        std::chrono::milliseconds wait = std::chrono::milliseconds(kPatience)) const {
        return UdpPeer::receiveRaw(sourcePort, wait);
    }
    /// The next datagram decoded; fails the test when none comes or it is not OSC.
    Packet receive() const;
    /// A /get round trip through this peer, so that everything the server received from us
    /// before has been handled; answers the value.
    float sync(int serverPort, int id = 0) const;
    /// Asks again until the server answers (a socket being reopened drops what arrives
    /// meanwhile); false when it never does within kPatience.
    bool answers(int serverPort) const;
};

Packet Decode(const char* data, std::size_t size);

/// A message the server refuses: its arguments, its address and the error it prints.
struct RefusedMessage {
    std::function<void(Out&)> args;
    const char* address;
    const char* error;
};

/// Sends each message from the peer to the server on port and expects the server to print
/// exactly "error while parsing message: ADDRESS: ERROR" for it, and nothing else.
void ExpectEachRefused(const Peer& peer, int port, const std::vector<RefusedMessage>& messages);

/// Redirects the standard output into a file while it lives; shown on the standard error
/// stream afterwards when the test has failed.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    std::string text() const;
    /// Waits until the text holds what, or kPatience passes.
    bool waitFor(const std::string& what) const;

private:
    testsupport::TempDir m_dir;
    std::string m_path;
    int m_saved = -1;
};

/// The same for the standard error stream.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    std::string text() const;

private:
    testsupport::TempDir m_dir;
    std::string m_path;
    int m_saved = -1;
};

template <class Condition>
bool Eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return condition();
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
    return true;
}

}  // namespace osctest
