// The OSC server behind OSCHelper: the receive loop and address space on the server task,
// change notifications on the notification task, the subscriber and registered-path
// tables, and the DNS-SD publication of the open port. Lives on the heap so that it can be
// leaked to a task that had to be detached.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <ip/IpEndpointName.h>
#include <ip/UdpSocket.h>
#include <osc/OscPacketListener.h>

#include "adaptor/ParameterTable.h"
#include "osc/OSCHelper.h"
#include "osc/SetParamQueue.h"
#include "platform/CriticalRegion.h"
#include "platform/EventGroup.h"
#include "platform/Semaphore.h"
#include "platform/dnssd/ServicePublisher.h"
#include "platform/Task.h"

namespace Wz {

class OSCServer : public osc::OscPacketListener {
public:
    using RegisteredPathParam = OSCHelper::RegisteredPathParam;

    /// "Soravel 1.0.1": the product text of /ping and of the published service name.
    static const char* ProductText();
    /// The built-in addresses, in the order a message's address is compared with them.
    static std::vector<std::string> BuiltInAddresses();

    OSCServer(OrnuAuBase* effect, LuaMIDIHelper* midi);
    /// Interface thread; only after DestroyTask succeeded (or tasks never started).
    ~OSCServer() override;
    OSCServer(const OSCServer&) = delete;
    OSCServer& operator=(const OSCServer&) = delete;

    // ---- Lifecycle (interface thread) -------------------------------------------------
    void CreateTask();
    /// False when a task did not stop within 10 s and was detached: the caller must then
    /// keep this object (and what it points to) alive for good.
    bool DestroyTask();

    // ---- Port (any host thread; the loop lock is held only to wake the receive loop) ------
    void SetPort(int port);
    void Disable();
    int Port() const { return m_port.load(std::memory_order_relaxed); }
    int ActivePort() const { return m_activePort.load(std::memory_order_relaxed); }

    /// Any thread that sets parameters, the audio thread included. Takes the ring's writer
    /// lock around Write, and then the notification event's mutex inside EventGroup::Set,
    /// which the notification task holds only briefly while it takes its bits.
    void NotifySetParam(int id, float value);

    /// The MIDI script's thread (script lock held): adds one list for the path under the
    /// table lock. False, with nothing added, when the path's earlier lists have another
    /// length.
    bool AddRegisteredPath(const char* path, std::vector<RegisteredPathParam> list);

    /// Server task (and the fuzzer): one received datagram. A packet that cannot be parsed
    /// is reported and dropped; it does not close the socket.
    void ProcessPacket(const char* data, int size, const IpEndpointName& remote) override;

    virtual bool isParameterUsed(int index);

protected:
    /// Server task: the address space; errors of one message are printed and dropped.
    void ProcessMessage(const osc::ReceivedMessage& m, const IpEndpointName& remote) override;
    /// Server task: every address the server does not know; ignored.
    virtual void ProcessMessage(const std::string& address, const osc::ReceivedMessage& m,
                                const IpEndpointName& remote);

private:
    struct Subscriber {
        IpEndpointName endpoint;
        std::string path;
    };
    using Handler = void (OSCServer::*)(const osc::ReceivedMessage&);
    struct Route {
        const char* address;
        Handler handler;
    };
    static const Route kRoutes[];
    class LoopBreaker;

    // ---- Tasks (OSCServer.cpp) -----------------------------------------------------------
    static void Task(void* self);
    void TaskMain();
    void RunSocket(int port);
    static void NotifyTask(void* self);
    void NotifyTaskMain();
    void SendNotifications(const OSCHelper::SetParamQueue::Entry& entry);
    /// Any thread: makes the receive loop return, also one that has not started yet.
    void BreakReceiveLoop();
    void PublishBonjourService();
    void UnpublishBonjourService();

    // ---- Address space (OSCAddressSpace.cpp), server task --------------------------------
    bool ApplyRegisteredPath(const osc::ReceivedMessage& m);
    void OnPing(const osc::ReceivedMessage& m);
    void OnSet(const osc::ReceivedMessage& m);
    void OnGet(const osc::ReceivedMessage& m);
    void OnGetAll(const osc::ReceivedMessage& m);
    void OnGetAllRegistered(const osc::ReceivedMessage& m);
    void OnGetNumParameters(const osc::ReceivedMessage& m);
    void OnIsParameterUsed(const osc::ReceivedMessage& m);
    void OnGetInfo(const osc::ReceivedMessage& m);
    void OnRegisterUpdate(const osc::ReceivedMessage& m);
    void OnUnregisterUpdate(const osc::ReceivedMessage& m);
    void OnExec(const osc::ReceivedMessage& m);
    void OnCall(const osc::ReceivedMessage& m);
    void OnStartNote(const osc::ReceivedMessage& m);
    void OnStopNote(const osc::ReceivedMessage& m);
    void CallScript(const osc::ReceivedMessage& m, bool withReply);
    void PlayNote(const osc::ReceivedMessage& m, bool on);
    void ChangeSubscription(const osc::ReceivedMessage& m, bool subscribe);

    OrnuAuBase* m_effect;  // not owned
    LuaMIDIHelper* m_midi; // not owned; may be null
    std::unique_ptr<Wz::Task> m_serverTask;
    std::unique_ptr<Wz::Task> m_notifyTask;
    std::unique_ptr<EventGroup> m_serverEvent;  // bit 1 quit, bit 2 port changed
    std::unique_ptr<EventGroup> m_notifyEvent;  // bit 1 quit, bit 2 data queued
    std::unique_ptr<Semaphore> m_serverDone;
    std::unique_ptr<Semaphore> m_notifyDone;
    std::atomic<int32_t> m_port{0};
    std::atomic<int32_t> m_activePort{0};

    // The receive loop of the open socket, for breaking it from other threads. oscpack's
    // Run clears its break flag when it starts, so a break asked for just before would be
    // lost: m_breakRequested keeps it, and the loop's first timer call honours it. The
    // server task clears it each time it wakes, so a stop must also leave m_quitRequested,
    // which the task reads in the same locked step.
    std::mutex m_loopLock;
    SocketReceiveMultiplexer* m_loop = nullptr;  // guarded by m_loopLock
    bool m_breakRequested = false;               // guarded by m_loopLock
    bool m_quitRequested = false;                // guarded by m_loopLock

    CriticalRegion m_tableLock;  // guards m_subscribers and m_registeredPaths
    std::multimap<int32_t, Subscriber> m_subscribers;
    std::atomic<bool> m_subscribed[kNumParams];  // written by the server task only

    std::atomic_flag m_queueWriterLock = ATOMIC_FLAG_INIT;
    OSCHelper::SetParamQueue m_queue;
    // The notification event as NotifySetParam sees it: null outside CreateTask..DestroyTask.
    std::atomic<EventGroup*> m_notifyWake{nullptr};

    std::multimap<std::string, std::vector<RegisteredPathParam>, std::less<>> m_registeredPaths;
    ServicePublisher m_service;  // server task only
};

}  // namespace Wz
