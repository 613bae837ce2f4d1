/*
 * Paces blocks against the monotonic clock with a timer descriptor, polled together with a stop
 * descriptor. Each wait derives its deadline from the start time and the block number, and only a
 * Due result advances that number.
 */
#include "host/BlockClock.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace host {

namespace {

constexpr int64_t kNanoseconds = 1000000000;

int64_t Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * kNanoseconds + t.tv_nsec;
}

}  // namespace

BlockClock::BlockClock(int64_t framesPerBlock, int sampleRate)
    : m_framesPerBlock(framesPerBlock),
      m_rate(sampleRate),
      m_timer(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC)) {}

BlockClock::~BlockClock() {
    if (m_timer >= 0) close(m_timer);
}

// At 48000 Hz, 72000 frames give 1 s plus 24000 × 10^9 / 48000 = 500000000 ns.
int64_t BlockClock::FramesToNanoseconds(int64_t frames) const {
    // Whole seconds apart, so that hours of frames neither overflow nor lose nanoseconds.
    return frames / m_rate * kNanoseconds + frames % m_rate * kNanoseconds / m_rate;
}

BlockClock::Wake BlockClock::waitForNextBlock(int stopFd) {
    const int64_t now = Now();
    if (m_block == 0) m_start = now;
    const int64_t frames = m_block * m_framesPerBlock;
    int64_t due = m_start + FramesToNanoseconds(frames);
    // With 10 ms blocks, block 10 is due at 100 ms. Reached at 105 ms, it starts at once on the
    // old schedule; at 115 ms it counts as late, the start moves by 15 ms and block 11 is due at
    // 125 ms.
    if (now - due > FramesToNanoseconds(m_framesPerBlock)) {
        ++m_late;
        m_start = now - FramesToNanoseconds(frames);
        due = now;
    }
    pollfd waits[2] = {{stopFd, POLLIN, 0}, {m_timer, POLLIN, 0}};
    int count = 1;
    if (due > now) {
        itimerspec at{};
        at.it_value.tv_sec = time_t(due / kNanoseconds);
        at.it_value.tv_nsec = long(due % kNanoseconds);
        if (timerfd_settime(m_timer, TFD_TIMER_ABSTIME, &at, nullptr) != 0) return Wake::Failed;
        count = 2;
    }
    for (;;) {
        // Without a timer to wait for, only look whether a stop signal is waiting.
        const int ready = poll(waits, nfds_t(count), count == 2 ? -1 : 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Wake::Failed;
        break;
    }
    // Stop wins when both are ready; stopFd is not read here, so it stays readable.
    if (waits[0].revents & POLLIN) return Wake::Stop;
    if (count == 2) {
        uint64_t expirations;
        if (read(m_timer, &expirations, sizeof expirations) < 0) return Wake::Failed;
    }
    ++m_block;
    return Wake::Due;
}

}  // namespace host
