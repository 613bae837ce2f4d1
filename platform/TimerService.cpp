/*
 * Runs timer procedures one after another on a single, lazily started thread. Installing a timer
 * stores an entry in a table under the mutex and wakes the thread, which sleeps until the earliest
 * due time, reschedules or drops that entry and then calls its procedure with the mutex released.
 * Removal erases the entry and watches the running handle to wait out a call in progress. Since
 * the calls are serial, a slow procedure delays the other timers.
 */
#include "platform/TimerService.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace Wz {
namespace {

using Clock = std::chrono::steady_clock;

// Scripts hand in their own times; keep them well inside what a time_point can hold.
constexpr double kMaxSeconds = 1.0e9;

// A positive time shorter than one clock tick truncates to zero, so as an interval it makes the
// timer fire once.
Clock::duration ToDuration(double seconds) {
    if (!(seconds > 0)) return Clock::duration::zero();  // also NaN
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::min(seconds, kMaxSeconds)));
}

class TimerThread {
public:
    ~TimerThread() {
        {
            // The flag is set under the mutex so that the thread cannot miss it between its loop
            // test and its wait. The join comes after unlocking, because Run needs the mutex to
            // leave.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

    TimerHandle Install(double first, double interval, TimerProc proc, void* user) {
        if (!proc) return 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable() && !m_quit) {
            try {
                // The new thread blocks on the mutex held here, so the entry added below is in the
                // table at its first look.
                m_thread = std::thread([this] { Run(); });
            } catch (const std::system_error& e) {
                std::fprintf(stderr, "Soravel: could not start the timer thread: %s\n",
                             e.what());
                return 0;
            }
        }
        const TimerHandle handle = ++m_lastHandle;
        m_timers.emplace(handle,
                         Timer{Clock::now() + ToDuration(first), ToDuration(interval), proc, user});
        m_changed.notify_all();
        return handle;
    }

    void Remove(TimerHandle handle) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_timers.erase(handle);
        if (IsCurrent()) return;  // the running procedure (if any) is the caller's own stack
        m_changed.wait(lock, [&] { return m_running != handle; });
    }

    bool IsCurrent() const {
        // Relaxed order is enough: only the timer thread stores its id, so another thread reads
        // either the empty id or a foreign one, and neither matches its own.
        return m_threadId.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    struct Timer {
        Clock::time_point due;
        Clock::duration interval;  // zero: once
        TimerProc proc;
        void* user;
    };

    void Run() {
        m_threadId.store(std::this_thread::get_id(), std::memory_order_relaxed);
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_quit) {
            auto next = std::min_element(m_timers.begin(), m_timers.end(),
                                         [](const auto& a, const auto& b) {
                                             return a.second.due < b.second.due;
                                         });
            if (next == m_timers.end()) {
                m_changed.wait(lock);
                continue;
            }
            const Clock::time_point now = Clock::now();
            if (next->second.due > now) {
                // A copy: Remove may erase the entry while this thread waits.
                const Clock::time_point due = next->second.due;
                m_changed.wait_until(lock, due);
                continue;
            }
            const TimerHandle handle = next->first;
            const Timer timer = next->second;
            if (timer.interval == Clock::duration::zero()) {
                m_timers.erase(next);
            } else {
                // Ticks missed while the thread was busy are dropped, not fired in a burst.
                Clock::time_point due = timer.due + timer.interval;
                // With an interval of 10 ms and a due time of 100, a wake at 103 gives 110; a wake
                // at 125 finds 110 already past and gives 135.
                if (due <= now) due = now + timer.interval;
                next->second.due = due;
            }
            // Set before the mutex is released, so that a concurrent Remove sees the call it has
            // to wait for, even when a one-shot entry is already erased.
            m_running = handle;
            lock.unlock();
            timer.proc(handle, timer.user);
            lock.lock();
            m_running = 0;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;  // timer table, m_running or m_quit changed
    std::map<TimerHandle, Timer> m_timers;
    TimerHandle m_lastHandle = 0;
    TimerHandle m_running = 0;
    bool m_quit = false;
    std::atomic<std::thread::id> m_threadId{};
    std::thread m_thread;
};

// Destroyed when the module is unloaded (or the program ends), which stops and joins the thread.
TimerThread g_timerThread;

}  // namespace

TimerHandle InstallEventLoopTimer(double firstFireSeconds, double intervalSeconds, TimerProc proc,
                                  void* user) {
    return g_timerThread.Install(firstFireSeconds, intervalSeconds, proc, user);
}

void RemoveEventLoopTimer(TimerHandle handle) {
    if (handle != 0) g_timerThread.Remove(handle);
}

bool IsTimerThread() { return g_timerThread.IsCurrent(); }

}  // namespace Wz
