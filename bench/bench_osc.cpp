// Costs of the OSC server on loopback: a /get round trip (median and 99th percentile), how
// many /set messages per second the server applies, and what NotifySetParam adds to a
// host's setParameter with and without a subscriber.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <osc/OscOutboundPacketStream.h>

#include "osc/OSCHelper.h"
#include "support/FakeEffect.h"
#include "support/UdpPeer.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> g_displayUpdates{0};

VstIntPtr HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    if (opcode == audioMasterVersion) return kVstVersion;
    if (opcode == audioMasterUpdateDisplay) ++g_displayUpdates;
    return 0;
}

using Client = testsupport::UdpPeer;

void Send(const Client& client, int to, const osc::OutboundPacketStream& packet) {
    client.send(to, packet.Data(), packet.Size());
}

bool Receive(const Client& client, int waitMs = 5000) {
    return client.receiveRaw(nullptr, std::chrono::milliseconds(waitMs)).has_value();
}

// One instance's server on a loopback port, without scripts.
class Server {
public:
    Server() : m_osc(&m_effect, nullptr) {
        m_osc.CreateTask();
        m_port = testsupport::FreePort();
        m_osc.SetPort(m_port);
        while (m_osc.ActivePort() != m_port) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Server() { m_osc.DestroyTask(); }
    int port() const { return m_port; }
    testsupport::FakeEffect& effect() { return m_effect; }
    Wz::OSCHelper& osc() { return m_osc; }

private:
    testsupport::FakeEffect m_effect{HostCallback};
    Wz::OSCHelper m_osc;
    int m_port = 0;
};

struct Message {
    char buffer[1024];
    osc::OutboundPacketStream stream{buffer, sizeof buffer};
};

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[index];
}

void BM_GetRoundTrip(benchmark::State& state) {
    Server server;
    Client client;
    Message get;
    get.stream << osc::BeginMessage("/get") << 0 << client.url().c_str() << "/r"
               << osc::EndMessage;
    std::vector<double> microseconds;
    for (auto _ : state) {
        const auto start = Clock::now();
        Send(client, server.port(), get.stream);
        if (!Receive(client)) {
            state.SkipWithError("no reply");
            break;
        }
        microseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    if (!microseconds.empty()) {
        state.counters["median_us"] = Percentile(microseconds, 0.5);
        state.counters["p99_us"] = Percentile(microseconds, 0.99);
    }
}
BENCHMARK(BM_GetRoundTrip)->Iterations(20000)->UseRealTime();

// Bursts of /set followed by one /get that waits for the server to catch up; what counts is
// what the server applied (each /set refreshes the host's display once).
void BM_SetThroughput(benchmark::State& state) {
    const int burst = int(state.range(0));
    Server server;
    Client client;
    Message get;
    get.stream << osc::BeginMessage("/get") << 0 << client.url().c_str() << "/r"
               << osc::EndMessage;
    const int before = g_displayUpdates.load();
    int sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < burst; ++i) {
            Message set;
            set.stream << osc::BeginMessage("/set") << (i % 18) << float(i) << osc::EndMessage;
            Send(client, server.port(), set.stream);
        }
        sent += burst;
        Send(client, server.port(), get.stream);
        if (!Receive(client)) {
            state.SkipWithError("no reply");
            break;
        }
    }
    const int applied = g_displayUpdates.load() - before;
    state.SetItemsProcessed(applied);
    state.counters["dropped"] = double(sent - applied);
}
BENCHMARK(BM_SetThroughput)->Arg(16)->Arg(128)->UseRealTime();

// A host's setParameter without the server: the value stored into the program.
void BM_SetParameterAlone(benchmark::State& state) {
    testsupport::FakeEffect effect(HostCallback);
    OrnuProgram* program = effect.GetCurrentProgram();
    float value = 0;
    for (auto _ : state) {
        program->SetParameter(0, value);
        value += 1.0f;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SetParameterAlone);

void BM_SetParameterNotifyNoSubscriber(benchmark::State& state) {
    Server server;
    OrnuProgram* program = server.effect().GetCurrentProgram();
    float value = 0;
    for (auto _ : state) {
        program->SetParameter(0, value);
        server.osc().NotifySetParam(0, value);
        value += 1.0f;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SetParameterNotifyNoSubscriber);

// With one subscriber each change is queued and wakes the notification task. Changes go in
// batches that fit the ring; the wait for the batch's packets is not timed.
void BM_SetParameterNotifyOneSubscriber(benchmark::State& state) {
    constexpr int kBatch = 32;
    Server server;
    Client subscriber;
    Message subscribe;
    subscribe.stream << osc::BeginMessage("/registerUpdate") << 0 << subscriber.url().c_str()
                     << "/mix" << osc::EndMessage;
    Send(subscriber, server.port(), subscribe.stream);
    // Subscribed once a change comes back.
    OrnuProgram* program = server.effect().GetCurrentProgram();
    bool subscribed = false;
    for (int attempt = 0; attempt < 1000 && !subscribed; ++attempt) {
        server.osc().NotifySetParam(0, 0.0f);
        subscribed = Receive(subscriber, 5);
    }
    while (Receive(subscriber, 50)) {
    }
    if (!subscribed) {
        state.SkipWithError("subscription never took effect");
        return;
    }
    float value = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            program->SetParameter(0, value);
            server.osc().NotifySetParam(0, value);
            value += 1.0f;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        for (int i = 0; i < kBatch; ++i) {
            if (!Receive(subscriber)) {
                state.SkipWithError("notification lost");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["ns_per_call"] = benchmark::Counter(
        double(state.iterations() * kBatch), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SetParameterNotifyOneSubscriber)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
