#include "osc/OSCServer.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <ip/TimerListener.h>

#include "adaptor/ProductVersion.h"
#include "osc/OSCPacketCheck.h"
#include "osc/OSCReply.h"
#include "platform/StopAlert.h"

namespace Wz {

namespace {

constexpr uint32_t kQuitBit = 1;
constexpr uint32_t kPortChangedBit = 2;
constexpr uint32_t kDataQueuedBit = 2;
constexpr long kStopTimeoutMs = 10000;

// Diagnostics go to the standard output of a host process, which is often a pipe or a
// file: flush each line so that it is not lost with the host.
void Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

bool StopTask(std::unique_ptr<Wz::Task>& task, Semaphore& done) {
    if (done.Wait(kStopTimeoutMs) != 0) {
        Say("OSC: DestroyTask timeout on shutdown\n");
        task->Terminate();
        return false;
    }
    task->Join();
    return true;
}

}  // namespace

// Runs once when the receive loop starts: honours a break asked for before oscpack's Run
// cleared its own flag.
class OSCServer::LoopBreaker : public TimerListener {
public:
    LoopBreaker(OSCServer& server, SocketReceiveMultiplexer& loop)
        : m_server(server), m_loop(loop) {}
    void TimerExpired() override {
        // Under the loop lock, so that a break asked for at the same time is either seen
        // here or sets oscpack's flag after Run cleared it.
        std::lock_guard<std::mutex> lock(m_server.m_loopLock);
        if (m_server.m_breakRequested) m_loop.Break();
    }

private:
    OSCServer& m_server;
    SocketReceiveMultiplexer& m_loop;
};

const char* OSCServer::ProductText() {
    static const std::string text = [] {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "Soravel %d.%d.%d", soravel::kMajorVersion,
                      soravel::kMinorVersion, soravel::kDotVersion);
        return std::string(buffer);
    }();
    return text.c_str();
}

OSCServer::OSCServer(OrnuAuBase* effect, LuaMIDIHelper* midi) : m_effect(effect), m_midi(midi) {
    for (auto& flag : m_subscribed) flag.store(false, std::memory_order_relaxed);
}

OSCServer::~OSCServer() { DestroyTask(); }

// ---- Lifecycle ---------------------------------------------------------------------------

void OSCServer::CreateTask() {
    if (m_serverTask) {
        Say("Warning: Attempt to recreate OSC task\n");
        return;
    }
    if (!TasksAvailable()) {
        Say("Disaster - no MP lib loaded\n");
        StopAlert("No MP Library", "Oh dear.");
        return;
    }
    try {
        m_serverEvent = std::make_unique<EventGroup>();
        m_notifyEvent = std::make_unique<EventGroup>();
    } catch (const std::system_error& e) {
        Say("MPCreateEvent returned %d\n", e.code().value());
        return;
    }
    try {
        m_serverDone = std::make_unique<Semaphore>();
        m_notifyDone = std::make_unique<Semaphore>();
    } catch (const std::system_error& e) {
        Say("MPCreateSemaphore returned %d\n", e.code().value());
        return;
    }
    m_quitRequested = false;  // no task runs yet: no lock needed
    m_notifyWake.store(m_notifyEvent.get(), std::memory_order_release);

    for (auto [task, entry] : {std::pair{&m_serverTask, &OSCServer::Task},
                               std::pair{&m_notifyTask, &OSCServer::NotifyTask}}) {
        auto started = std::make_unique<Wz::Task>(entry, this);
        if (!started->Started()) {
            Say("MPCreateTask returned %d\n", -1);  // the thread's own error is on stderr
            return;
        }
        *task = std::move(started);
    }
}

bool OSCServer::DestroyTask() {
    if (!m_serverTask) return true;
    {
        std::lock_guard<std::mutex> lock(m_loopLock);
        m_quitRequested = true;
    }
    BreakReceiveLoop();
    m_serverEvent->Set(kQuitBit);
    m_notifyEvent->Set(kQuitBit);

    bool ended = StopTask(m_serverTask, *m_serverDone);
    if (m_notifyTask) ended = StopTask(m_notifyTask, *m_notifyDone) && ended;
    // A task that had to be left running keeps the module mapped (Task::Terminate).
    if (!ended) return false;
    // NotifySetParam is not called while the effect is being destroyed; clearing the
    // pointer first keeps a late call from reaching a deleted event.
    m_notifyWake.store(nullptr, std::memory_order_release);
    m_serverTask.reset();
    m_notifyTask.reset();
    m_serverEvent.reset();
    m_notifyEvent.reset();
    m_serverDone.reset();
    m_notifyDone.reset();
    return true;
}

// ---- Port ----------------------------------------------------------------------------------

void OSCServer::SetPort(int port) {
    m_port.store(port, std::memory_order_relaxed);
    BreakReceiveLoop();
    if (m_serverEvent) m_serverEvent->Set(kPortChangedBit);
}

void OSCServer::Disable() {
    m_port.store(0, std::memory_order_relaxed);
    BreakReceiveLoop();
}

void OSCServer::BreakReceiveLoop() {
    std::lock_guard<std::mutex> lock(m_loopLock);
    // One wake-up per loop is enough; more would only fill oscpack's break pipe.
    if (m_breakRequested) return;
    m_breakRequested = true;
    if (m_loop != nullptr) m_loop->AsynchronousBreak();
}

// ---- Server task -----------------------------------------------------------------------------

void OSCServer::Task(void* self) { static_cast<OSCServer*>(self)->TaskMain(); }

void OSCServer::TaskMain() {
    for (;;) {
        // The event only wakes the task. Quitting is decided under the loop lock, together
        // with clearing the break request: a DestroyTask between the wake-up and that
        // clearing would otherwise lose its break, and its quit bit would wait unread
        // behind a receive loop that never ends.
        m_serverEvent->Wait(-1);
        int port;
        {
            std::lock_guard<std::mutex> lock(m_loopLock);
            if (m_quitRequested) break;
            m_breakRequested = false;
            port = m_port.load(std::memory_order_relaxed);
        }
        m_activePort.store(0, std::memory_order_relaxed);
        // Disabled again after the SetPort that woke us: binding port 0 would open an
        // arbitrary port.
        if (port == 0) continue;
        try {
            RunSocket(port);
        } catch (const osc::Exception& e) {
            Say("osc::Exception in TaskMain(): %s\n", e.what());
        } catch (const std::runtime_error& e) {
            Say("std::runtime_error in TaskMain(): %s\n", e.what());
        } catch (const std::exception& e) {
            Say("std::exception in TaskMain(): %s\n", e.what());
        }
        m_activePort.store(0, std::memory_order_relaxed);
    }
    m_serverDone->Signal();
}

void OSCServer::RunSocket(int port) {
    // IpEndpointName would silently wrap a port outside the UDP range to another port.
    if (port < 1 || port > 65535) throw std::runtime_error("port out of range");
    UdpReceiveSocket socket(IpEndpointName(IpEndpointName::ANY_ADDRESS, port));
    SocketReceiveMultiplexer loop;
    loop.AttachSocketListener(&socket, this);
    LoopBreaker breaker(*this, loop);
    // Fires at once when Run starts, then never again in practice (every 24 days).
    loop.AttachPeriodicTimerListener(0, 0x7fffffff, &breaker);

    // However the loop ends, the service is withdrawn and the loop forgotten before the
    // socket closes.
    struct Open {
        OSCServer& server;
        ~Open() {
            server.UnpublishBonjourService();
            std::lock_guard<std::mutex> lock(server.m_loopLock);
            server.m_loop = nullptr;
        }
    } open{*this};
    {
        std::lock_guard<std::mutex> lock(m_loopLock);
        m_loop = &loop;
    }
    m_activePort.store(port, std::memory_order_relaxed);
    PublishBonjourService();
    loop.Run();
}

void OSCServer::ProcessPacket(const char* data, int size, const IpEndpointName& remote) {
    // A datagram oscpack cannot parse would end the receive loop and close the port until
    // the next SetPort: anyone could switch the server off with one stray packet. Report it
    // and keep listening instead.
    try {
        CheckOSCPacket(data, size > 0 ? std::size_t(size) : 0);
        osc::OscPacketListener::ProcessPacket(data, size, remote);
    } catch (const osc::Exception& e) {
        Say("osc::Exception in TaskMain(): %s\n", e.what());
    }
}

// ---- Publication ---------------------------------------------------------------------------

void OSCServer::PublishBonjourService() {
    std::string name = ProductText();
    char computer[256];
    if (gethostname(computer, sizeof computer) == 0) {
        computer[sizeof computer - 1] = 0;
        if (computer[0] != 0) name += std::string(" on ") + computer;
    }
    m_service.Publish(name, "_osc._udp",
                      static_cast<uint16_t>(m_activePort.load(std::memory_order_relaxed)));
}

void OSCServer::UnpublishBonjourService() { m_service.Withdraw(); }

// ---- Notifications ---------------------------------------------------------------------------

void OSCServer::NotifySetParam(int id, float value) {
    if (static_cast<unsigned>(id) >= static_cast<unsigned>(kNumParams)) return;
    if (!m_subscribed[id].load(std::memory_order_relaxed)) return;
    // Held only around Write, which neither allocates nor blocks; writers rarely meet.
    while (m_queueWriterLock.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    const bool written = m_queue.Write(id, value);
    m_queueWriterLock.clear(std::memory_order_release);
    if (!written) return;
    if (EventGroup* wake = m_notifyWake.load(std::memory_order_acquire)) wake->Set(kDataQueuedBit);
}

void OSCServer::NotifyTask(void* self) { static_cast<OSCServer*>(self)->NotifyTaskMain(); }

void OSCServer::NotifyTaskMain() {
    for (;;) {
        const uint32_t bits = m_notifyEvent->Wait(-1);
        if (bits & kQuitBit) break;
        while (const auto entry = m_queue.Read()) SendNotifications(*entry);
    }
    m_notifyDone->Signal();
}

void OSCServer::SendNotifications(const OSCHelper::SetParamQueue::Entry& entry) {
    // Copied out so that no network call happens under the table lock.
    std::vector<Subscriber> subscribers;
    {
        std::lock_guard<CriticalRegion> lock(m_tableLock);
        const auto [first, last] = m_subscribers.equal_range(entry.id);
        for (auto it = first; it != last; ++it) subscribers.push_back(it->second);
    }
    for (const Subscriber& subscriber : subscribers) {
        try {
            OSCReply message(subscriber.path.c_str());
            message.Args() << osc::int32(entry.id) << entry.value;
            message.SendTo(subscriber.endpoint);
        } catch (const std::exception&) {
            // An unreachable subscriber, or a path too long for a packet: UDP gives no
            // feedback either, so nothing is reported.
        }
    }
}

}  // namespace Wz
