// The server's life: ports opened, moved, disabled and taken by others; the tasks stopped
// while clients send and while a script does not return; reply addresses.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "osc/OscTestSupport.h"

using namespace osctest;

TEST(ParseAddress, Forms) {
    struct Case {
        const char* url;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"osc.udp://192.0.2.5:9000", "192.0.2.5", 9000},
        {"192.0.2.5:9000", "192.0.2.5", 9000},
        {"osc.udp://192.0.2.5:9000/x", "192.0.2.5", 9000},
        {"192.0.2.5", "192.0.2.5", -1},
        {"osc.udp://studio.local", "studio.local", -1},
        {"host:", "host", -1},
        {"host:port", "host", -1},
        {"host: 77", "host", 77},       // read as "%d" reads
        {"host:-3", "host", -3},
        {"host:99999999999", "host", -1},  // does not fit an integer
        {"osc.udp://:7000", "", 7000},
        {"osc.tcp://h:1", "osc.tcp", -1},  // only osc.udp:// is skipped
        {"", "", -1},
    };
    for (const Case& c : cases) {
        char text[64];
        std::strcpy(text, c.url);
        int port = 12345;
        EXPECT_STREQ(Wz::OSCHelper::ParseAddress(text, port), c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
    }
}

TEST(Lifecycle, NoPortUntilSetPortAndEverySetPortReopens) {
    Instance instance;
    EXPECT_EQ(instance.osc.ActivePort(), 0);
    const int first = FreePort();
    instance.openOn(first);
    Peer peer;
    peer.sync(first);

    const int second = FreePort();
    instance.openOn(second);
    peer.sync(second);
    EXPECT_TRUE(Eventually([&] { return PortIsFree(first); })) << "the old port is closed";

    // The same port again: closed and opened anew, then answering again.
    instance.osc.SetPort(second);
    EXPECT_TRUE(peer.answers(second));
}

TEST(Lifecycle, DisableClosesUntilTheNextSetPort) {
    Instance instance;
    const int port = instance.open();
    instance.osc.Disable();
    EXPECT_EQ(instance.osc.Port(), 0);
    EXPECT_TRUE(Eventually([&] { return instance.osc.ActivePort() == 0 && PortIsFree(port); }));
    instance.openOn(port);
    Peer().sync(port);
}

TEST(Lifecycle, DisableRightAfterSetPortOpensNothing) {
    Instance instance;
    for (int i = 0; i < 50; ++i) {
        instance.osc.SetPort(FreePort());
        instance.osc.Disable();
    }
    const int port = instance.open();  // a later SetPort still opens the port
    instance.osc.Disable();
    EXPECT_TRUE(Eventually([&] { return instance.osc.ActivePort() == 0 && PortIsFree(port); }));
}

TEST(Lifecycle, RapidPortChangesEndOnTheLastPort) {
    Instance instance;
    std::vector<int> ports;
    for (int i = 0; i < 30; ++i) ports.push_back(FreePort());
    for (int p : ports) instance.osc.SetPort(p);
    EXPECT_TRUE(Eventually([&] { return instance.osc.ActivePort() == ports.back(); }));
    Peer().sync(ports.back());
}

TEST(Lifecycle, APortInUseStaysClosedUntilTheNextSetPort) {
    Instance instance;
    const int busy = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(busy, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    {
        StdoutCapture out;
        instance.osc.SetPort(port);
        EXPECT_TRUE(out.waitFor("std::runtime_error in TaskMain(): unable to bind udp socket\n"))
            << out.text();
    }
    EXPECT_EQ(instance.osc.ActivePort(), 0);
    close(busy);
    instance.openOn(port);
    Peer().sync(port);
}

TEST(Lifecycle, PortsOutsideTheUdpRangeAreNotOpened) {
    Instance instance;
    for (int port : {-5, 65536, 70001}) {
        StdoutCapture out;
        instance.osc.SetPort(port);
        EXPECT_TRUE(out.waitFor("std::runtime_error in TaskMain(): port out of range\n")) << port;
        EXPECT_EQ(instance.osc.ActivePort(), 0);
    }
}

TEST(Lifecycle, CreatingTheTasksTwiceWarns) {
    Instance instance;
    StdoutCapture out;
    instance.osc.CreateTask();
    EXPECT_EQ(out.text(), "Warning: Attempt to recreate OSC task\n");
}

TEST(Lifecycle, DestroyWithoutTasksAndTwice) {
    // A first instance starts what lives for the whole process (the timer thread).
    std::make_unique<Instance>()->open();
    const int threads = ThreadCount();
    const std::set<int> ports = BoundUdpPorts();
    Instance instance;
    EXPECT_TRUE(instance.osc.DestroyTask());
    EXPECT_TRUE(Eventually([&] { return ThreadCount() == threads; })) << "both tasks ended";
    EXPECT_TRUE(instance.osc.DestroyTask());  // a second stop finds nothing to stop
    Wz::OSCHelper bare(&instance.effect, nullptr);
    const int port = FreePort();
    bare.SetPort(port);  // no tasks: stored, nothing opens
    bare.NotifySetParam(0, 1.0f);
    EXPECT_EQ(bare.Port(), port);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(bare.ActivePort(), 0);
    EXPECT_TRUE(PortIsFree(port));
    EXPECT_EQ(BoundUdpPorts(), ports);
    EXPECT_TRUE(bare.DestroyTask());
    EXPECT_EQ(ThreadCount(), threads) << "no task was started";
}

TEST(Lifecycle, DestroyingWhileClientsSendIsSafe) {
    StderrCapture overflow;  // the host thread below outruns the notification task
    StdoutCapture refused;   // calls that arrive while the scripts shut down
    // A first instance starts what lives for the whole process (the timer thread).
    std::make_unique<Instance>()->open();
    const int threads = ThreadCount();
    for (int round = 0; round < 10; ++round) {
        auto instance = std::make_unique<Instance>();
        const int port = instance->open();
        std::atomic<bool> clientsStop{false};
        std::atomic<bool> hostStop{false};
        std::vector<std::thread> clients;
        for (int c = 0; c < 3; ++c) {
            clients.emplace_back([&, c] {
                Peer peer;
                const std::string url = peer.url();
                while (!clientsStop.load()) {
                    peer.send(port, (Out("/get") << c << url.c_str() << "/v").end());
                    peer.send(port, (Out("/set") << c << 1.0f).end());
                    peer.send(port, (Out("/registerUpdate") << c << url.c_str() << "/u").end());
                    peer.send(port, (Out("/call") << "describe" << url.c_str() << "/d" << c).end());
                }
            });
        }
        // Host parameter changes end before the effect is destroyed, as hosts do.
        std::thread host([&] {
            while (!hostStop.load()) instance->osc.NotifySetParam(round % 3, 1.0f);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        hostStop = true;
        host.join();
        instance.reset();
        EXPECT_TRUE(PortIsFree(port)) << "round " << round;
        clientsStop = true;
        for (auto& t : clients) t.join();
    }
    EXPECT_EQ(refused.text().find("DestroyTask timeout"), std::string::npos) << refused.text();
    EXPECT_TRUE(Eventually([&] { return ThreadCount() == threads; })) << "every task has ended";
    Instance after;  // and the process still answers
    EXPECT_TRUE(Peer().answers(after.open()));
}

TEST(Lifecycle, AScriptThatLoopsIsInterruptedAtShutdown) {
    Instance instance;
    const int port = instance.open();
    Peer peer;
    peer.send(port, (Out("/exec") << "spin").end());
    // Wait until the loop runs: the script lock is taken.
    ASSERT_TRUE(Eventually([&] {
        if (!instance.midi->ScriptLock().try_lock()) return true;
        instance.midi->ScriptLock().unlock();
        return false;
    }));
    StdoutCapture out;
    instance.midi->BeginShutdown();
    EXPECT_TRUE(instance.osc.DestroyTask());
    EXPECT_EQ(out.text().find("OSC: DestroyTask timeout on shutdown"), std::string::npos);
    EXPECT_TRUE(PortIsFree(port));
}

// What the test below leaks on purpose becomes unreachable once the detached task ends,
// when later tests keep the program running: the leak checker of a sanitizer build is told.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:Lifecycle_DestroyTaskGivesUpOnATaskThatDoesNotStop_Test\n";
}

// A script blocked in a C call cannot be interrupted: DestroyTask gives up after 10 s,
// says so and leaves the task its objects. Takes ten seconds.
TEST(Lifecycle, DestroyTaskGivesUpOnATaskThatDoesNotStop) {
    // Never freed: the detached task still uses the effect and the MIDI helper when its
    // script returns.
    auto* instance = new Instance;
    const int port = instance->open();
    Peer peer;
    peer.send(port, (Out("/exec") << "block" << 15).end());
    ASSERT_TRUE(Eventually([&] {
        if (!instance->midi->ScriptLock().try_lock()) return true;
        instance->midi->ScriptLock().unlock();
        return false;
    }));
    StdoutCapture out;
    instance->midi->BeginShutdown();
    EXPECT_FALSE(instance->osc.DestroyTask());
    EXPECT_EQ(out.text(), "OSC: DestroyTask timeout on shutdown\n");
    EXPECT_EQ(instance->osc.ActivePort(), 0);
    instance->osc.SetPort(FreePort());  // the facade no longer reaches the leaked server
    EXPECT_EQ(instance->osc.Port(), 0);
}

// The server task may have taken the wake-up of a SetPort, and not yet opened the port,
// when DestroyTask asks it to stop: the stop must not be lost in between. The pause between
// the two calls grows from round to round, so that some rounds meet that window.
TEST(Lifecycle, DestroyRightAfterSetPortStopsTheTasks) {
    TestEffect effect;
    Wz::OSCHelper osc(&effect, nullptr);
    const int port = FreePort();
    StdoutCapture out;
    for (int round = 0; round < 5000; ++round) {
        osc.CreateTask();
        osc.SetPort(port);
        const auto resume =
            std::chrono::steady_clock::now() + std::chrono::nanoseconds(100 * (round % 500));
        while (std::chrono::steady_clock::now() < resume) {
        }
        ASSERT_TRUE(osc.DestroyTask()) << "round " << round;
    }
    EXPECT_EQ(out.text().find("OSC: DestroyTask timeout on shutdown"), std::string::npos);
}
