// The real-time pace of a live run: block n is due at start + n × block / rate on the
// monotonic clock. Every deadline is computed from the start, never from the last wake-up,
// so the pace does not drift whatever each block costs; a block that comes too late to keep
// up moves the schedule instead of being made up in a burst, as an audio device's overrun.
#pragma once

#include <cstdint>

namespace host {

class BlockClock {
public:
    BlockClock(int64_t framesPerBlock, int sampleRate);
    ~BlockClock();
    BlockClock(const BlockClock&) = delete;
    BlockClock& operator=(const BlockClock&) = delete;

    /// False when the kernel gave no timer.
    bool ok() const { return m_timer >= 0; }

    enum class Wake { Due, Stop, Failed };
    /// Waits until the next block is due (the first at once) or `stopFd` is readable.
    Wake waitForNextBlock(int stopFd);
    /// Blocks that were due more than one block's time before they could start.
    int64_t lateBlocks() const { return m_late; }

private:
    int64_t FramesToNanoseconds(int64_t frames) const;

    int64_t m_framesPerBlock;
    int m_rate;
    int m_timer = -1;
    int64_t m_start = 0;  // nanoseconds on CLOCK_MONOTONIC
    int64_t m_block = 0;  // the block waited for next
    int64_t m_late = 0;
};

}  // namespace host
