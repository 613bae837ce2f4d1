/*
 * Runs a real OSC server inside the test process and gives tests the means to talk to it and watch
 * it. An Instance joins effect, optional script engine and server; a Peer sends messages built
 * with Out and turns replies into Packets through Decode. The server works alongside the test, so
 * Eventually polls for state changes, and ExpectEachRefused makes a sync() round trip before it
 * compares printed output. The captures swap a process-wide descriptor for a file, so they affect
 * all threads, and nested captures of one stream must end in reverse order.
 */
#include "osc/OscTestSupport.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <osc/OscReceivedElements.h>

#include "host/PluginLoader.h"

namespace osctest {

// describe() counts with select("#", ...), so nil arguments are kept: describe(1, nil) gives "args
// number:1 nil:nil". references() hands a single reference on as a bare value and several as a
// table, so "Mix" stays "Mix" while "A", "B" becomes {"A", "B"}; both forms of registration can
// thus be reached from one wrapper.
const char kTestScript[] = R"lua(
-- Called by the OSC tests through /exec and /call.
requestAllNoteOn(function(channel, note, velocity)
    noteOn = {channel, note, velocity}
end)
requestAllNoteOff(function(channel, note, velocity)
    noteOff = {channel, note, velocity}
end)
function lastNoteOn() if noteOn then return unpack(noteOn) end end
function lastNoteOff() if noteOff then return unpack(noteOff) end end

function setFlag(value) flag = value end
function getFlag() return flag end

function numberTextBool() return 1, "text", true end
function numberNilText() return 1, nil, "text" end
function nothing() end
function mixed() return 2.5, "word", "7" end
function fails() error("deliberate") end
function seventeen() return 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17 end
function describe(...)
    local parts = {}
    for i = 1, select("#", ...) do
        local v = select(i, ...)
        parts[#parts + 1] = type(v) .. ":" .. tostring(v)
    end
    return "args " .. table.concat(parts, " ")
end

local function references(...)
    local refs = {...}
    if #refs == 1 then return refs[1] end
    return refs
end
function register(path, ...) registerOSCPathForParameter(path, references(...)) end
function registerNormalized(path, ...)
    registerOSCPathForParameterNormalized(path, references(...))
end
function tryRegister(path, reference)
    local ok, err = pcall(registerOSCPathForParameter, path, reference)
    if ok then return "ok" end
    return err
end

function spin() while true do end end
function block(seconds) os.execute("sleep " .. seconds) end
)lua";

// ---- Instance ---------------------------------------------------------------------------

TestEffect::TestEffect() : FakeEffect(host::StandardHostCallback, 2) {}

// The engine and the server each need the other's address. Members are built in header order, so
// midi receives the address of an osc that is not yet constructed, and osc then receives the
// finished engine, or null without MIDI. Reordering the members would break this.
Instance::Instance(bool withMidi)
    : midi(withMidi ? std::make_unique<Wz::LuaMIDIEngine<TestMIDIHelper>>(&effect, &osc) : nullptr),
      osc(&effect, midi.get()) {
    if (midi) {
        // The temporary stream closes at the end of this statement, so the whole script is on disk
        // before LuaInit runs.
        std::ofstream(env.userScripts() + "/osctest.lua") << kTestScript;
        midi->LuaInit();
    }
    osc.CreateTask();
}

// After the body, members are destroyed in reverse order: the server goes before the engine that
// holds its address, and env goes last.
Instance::~Instance() {
    if (midi) midi->BeginShutdown();
    osc.DestroyTask();
}

int Instance::open() {
    const int port = FreePort();
    openOn(port);
    return port;
}

void Instance::openOn(int port) {
    osc.SetPort(port);
    EXPECT_TRUE(Eventually([&] { return osc.ActivePort() == port; })) << "port " << port;
}

// Tries a bind on all interfaces without address reuse, so a UDP socket on any local IPv4 address
// with this port makes it fail. The probe socket is closed before returning and does not keep the
// port.
bool PortIsFree(int port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(uint16_t(port));
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return free;
}

std::set<int> BoundUdpPorts() {
    // The socket inodes this process holds, then the ports of the UDP sockets among them.
    std::set<std::string> inodes;
    // Each descriptor is a link such as "socket:[12345]", from which "12345" is kept. The "." and
    // ".." entries are no links, so readlink fails on them and they are skipped.
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(fds)) {
            char target[64];
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            // readlink does not terminate its result; the buffer keeps one byte spare for this.
            target[n] = 0;
            if (std::strncmp(target, "socket:[", 8) == 0)
                inodes.insert(std::string(target + 8, std::strlen(target + 8) - 1));
        }
        closedir(fds);
    }
    std::set<int> ports;
    for (const char* table : {"/proc/self/net/udp", "/proc/self/net/udp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the header
        while (std::getline(in, line)) {
            // "  sl  local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode"
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            // The local address is hexadecimal, as in "0100007F:2328", where the part after the
            // last colon gives port 9000. The tables can list sockets of other processes too,
            // hence the inode check.
            const size_t colon = local.rfind(':');
            if (colon != std::string::npos && inodes.count(inode))
                ports.insert(int(std::stoul(local.substr(colon + 1), nullptr, 16)));
        }
    }
    return ports;
}

int ThreadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        // The directory has one numeric entry per thread, the calling one included; "." and ".."
        // are not counted.
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
}

// ---- Packets ------------------------------------------------------------------------------

Out::Out(const char* address) : m_stream(m_buffer, sizeof m_buffer) {
    // The message stays open for arguments. It must be closed with end() or a streamed
    // osc::EndMessage before it is sent.
    m_stream << osc::BeginMessage(address);
}

Out::Out() : m_stream(m_buffer, sizeof m_buffer) {}

Out& Out::end() {
    m_stream << osc::EndMessage;
    return *this;
}

namespace {

// Keeps tags and args the same length: an argument of a type other than i, f or s still gets an
// entry, with its tag and default values.
void DecodeMessage(const osc::ReceivedMessage& m, Packet& packet) {
    packet.address = m.AddressPattern();
    for (auto it = m.ArgumentsBegin(); it != m.ArgumentsEnd(); ++it) {
        Arg arg;
        arg.tag = it->TypeTag();
        switch (arg.tag) {
            case 'i': arg.i = it->AsInt32(); break;
            case 'f': arg.f = it->AsFloat(); break;
            case 's': arg.s = it->AsString(); break;
            default: break;
        }
        packet.tags += arg.tag;
        packet.args.push_back(arg);
    }
}

}  // namespace

// For a bundle only the first element is decoded, while elements holds the full count. If that
// first element is itself a bundle, the address and arguments stay empty. Malformed data throws an
// osc::Exception, which Peer::receive turns into a test failure.
Packet Decode(const char* data, std::size_t size) {
    Packet packet;
    osc::ReceivedPacket received(data, osc::osc_bundle_element_size_t(size));
    if (received.IsBundle()) {
        osc::ReceivedBundle bundle(received);
        packet.bundle = true;
        packet.timeTag = bundle.TimeTag();
        packet.elements = int(bundle.ElementCount());
        const auto first = bundle.ElementsBegin();
        if (!first->IsBundle()) DecodeMessage(osc::ReceivedMessage(*first), packet);
    } else {
        DecodeMessage(osc::ReceivedMessage(received), packet);
    }
    return packet;
}

void ExpectEachRefused(const Peer& peer, int port, const std::vector<RefusedMessage>& messages) {
    for (const RefusedMessage& m : messages) {
        SCOPED_TRACE(std::string(m.address) + ": " + m.error);
        // A new capture per message, started before sending, lets the exact comparison also catch
        // extra output. The sync() round trip must come before text(), or the server might not
        // have printed yet.
        StdoutCapture out;
        Out message(m.address);
        m.args(message);
        peer.send(port, message.end());
        peer.sync(port);
        EXPECT_EQ(out.text(),
                  std::string("error while parsing message: ") + m.address + ": " + m.error + "\n");
    }
}

Packet Peer::receive() const {
    uint16_t source = 0;
    const auto data = receiveRaw(&source);
    if (!data) {
        ADD_FAILURE() << "no packet arrived";
        return Packet{};
    }
    try {
        Packet packet = Decode(data->data(), data->size());
        packet.sourcePort = source;
        return packet;
    } catch (const osc::Exception& e) {
        ADD_FAILURE() << "not an OSC packet: " << e.what();
        return Packet{};
    }
}

// Takes the next datagram as the reply, so earlier replies must be received first; a leftover one
// fails the address check. The reply carries the id and then the value, hence args[1].
float Peer::sync(int serverPort, int id) const {
    send(serverPort, Out("/get") << id << url().c_str() << "/sync" << osc::EndMessage);
    const Packet reply = receive();
    EXPECT_EQ(reply.address, "/sync");
    EXPECT_EQ(reply.tags, "if");
    return reply.args.size() == 2 ? reply.args[1].f : 0.0f;
}

bool Peer::answers(int serverPort) const {
    return Eventually([&] {
        send(serverPort, Out("/getNumParameters") << url().c_str() << "/answer" << osc::EndMessage);
        // The short wait allows many attempts within kPatience. A packet with another address is
        // dropped and counts as no answer.
        const auto data = receiveRaw(nullptr, std::chrono::milliseconds(100));
        return data && Decode(data->data(), data->size()).address == "/answer";
    });
}

// ---- Output captures -------------------------------------------------------------------------

namespace {

// Answers a duplicate of the original descriptor, which the caller owns and must put back with
// dup2 and then close. The file's own descriptor can be closed at once because fd now refers to
// the same open file.
int Redirect(int fd, const std::string& path) {
    const int saved = dup(fd);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(file, fd);
    close(file);
    return saved;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

StdoutCapture::StdoutCapture() : m_path(m_dir.path() + "/stdout") {
    // Text still buffered from before would otherwise be flushed into the capture file later.
    std::fflush(stdout);
    m_saved = Redirect(STDOUT_FILENO, m_path);
}

StdoutCapture::~StdoutCapture() {
    // Flushes while the descriptor still points at the file, so that captured text does not spill
    // onto the real output after the restore.
    std::fflush(stdout);
    dup2(m_saved, STDOUT_FILENO);
    close(m_saved);
    // Google Test reports failures on the standard output too: show what was captured.
    if (::testing::Test::HasFailure()) std::fprintf(stderr, "%s", ReadAll(m_path).c_str());
}

std::string StdoutCapture::text() const {
    std::fflush(stdout);
    return ReadAll(m_path);
}

// Searches everything since the capture began, so output from before this call also satisfies it.
bool StdoutCapture::waitFor(const std::string& what) const {
    return Eventually([&] { return text().find(what) != std::string::npos; });
}

StderrCapture::StderrCapture() : m_path(m_dir.path() + "/stderr") {
    // No flush is needed here, since stderr is unbuffered.
    m_saved = Redirect(STDERR_FILENO, m_path);
}

StderrCapture::~StderrCapture() {
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
}

std::string StderrCapture::text() const { return ReadAll(m_path); }

}  // namespace osctest
