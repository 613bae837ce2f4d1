// The real-time pace of soravel-host run: how far the stream of processed frames falls
// behind the wall clock over a second of blocks, for the run's clock (deadlines from the
// start) and, as the baseline measured in the same run, a loop that sleeps one block's
// time after each block (which loses what each block costs). Each block spends a third of
// its time working, as a plug-in would. The counters are milliseconds behind the clock at
// the end and the ratio of stream time to wall time (1 keeps pace).
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "host/BlockClock.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 48000;
constexpr int kFrames = 256;
constexpr int kBlocks = 188;  // about a second
constexpr auto kBlockTime = std::chrono::nanoseconds(int64_t(kFrames) * 1000000000 / kRate);

void Work() {
    const auto until = Clock::now() + kBlockTime / 3;
    while (Clock::now() < until) {
    }
}

void Report(benchmark::State& state, Clock::duration wall) {
    const double stream = double(kBlocks) * kFrames / kRate;
    const double seconds = std::chrono::duration<double>(wall).count();
    state.counters["behind_ms"] = (seconds - stream) * 1000.0;
    state.counters["stream/wall"] = stream / seconds;
}

void BM_BlockClock(benchmark::State& state) {
    for (auto _ : state) {
        host::BlockClock clock(kFrames, kRate);
        const auto start = Clock::now();
        // The last wait returns when block kBlocks is due: kBlocks blocks of stream time.
        for (int block = 0; block <= kBlocks; ++block) {
            clock.waitForNextBlock(-1);
            if (block < kBlocks) Work();
        }
        Report(state, Clock::now() - start);
    }
}
BENCHMARK(BM_BlockClock)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SleepPerBlock(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int block = 0; block < kBlocks; ++block) {
            Work();
            std::this_thread::sleep_for(kBlockTime);
        }
        Report(state, Clock::now() - start);
    }
}
BENCHMARK(BM_SleepPerBlock)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
