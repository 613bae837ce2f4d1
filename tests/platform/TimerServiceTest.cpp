// Event-loop timers on the process-wide timer thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/EventGroup.h"
#include "platform/Semaphore.h"
#include "platform/TimerService.h"

namespace {

using namespace std::chrono_literals;

// Installs timers on the shared timer thread and watches their procedures through atomics and
// semaphores. Tests wait for a signal where a call must come, and pause briefly where none may
// come. Procedures work on objects on a test's stack, so a timer has to be spent or removed before
// its test returns. This leans on the rule that removal from another thread returns after a
// running procedure has ended, while removal from inside a procedure does not wait.
struct Recorder {
    std::atomic<int> calls{0};
    std::atomic<bool> onTimerThread{true};
    Wz::TimerHandle lastHandle = 0;
    Wz::Semaphore fired;

    static void Proc(Wz::TimerHandle handle, void* user) {
        auto* self = static_cast<Recorder*>(user);
        // The flag starts true and can just fall, so a single call on a wrong thread is
        // remembered.
        if (!Wz::IsTimerThread()) self->onTimerThread = false;
        self->lastHandle = handle;
        ++self->calls;
        // The signal comes last, so a test that has waited for it sees the handle and the count of
        // that call.
        self->fired.Signal();
    }
};

TEST(TimerService, OneShotTimerFiresOnceOnTheTimerThread) {
    EXPECT_FALSE(Wz::IsTimerThread());
    Recorder r;
    // An interval of 0 makes a one-shot timer.
    const Wz::TimerHandle h = Wz::InstallEventLoopTimer(0.01, 0, &Recorder::Proc, &r);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(r.fired.Wait(10000), 0);
    // Leaves time for a second call that must not come.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.lastHandle, h);
    EXPECT_TRUE(r.onTimerThread);
    Wz::RemoveEventLoopTimer(h);  // already spent: harmless
}

TEST(TimerService, RepeatingTimerFiresUntilRemovedAndNeverAfter) {
    Recorder r;
    const Wz::TimerHandle h = Wz::InstallEventLoopTimer(0, 0.005, &Recorder::Proc, &r);
    // The semaphore merges signals that come close together, so three successful waits prove at
    // least three calls, perhaps more.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(r.fired.Wait(10000), 0);
    Wz::RemoveEventLoopTimer(h);
    // Read after removal has returned, when no call can still be running, so the count must stay
    // as it is.
    const int afterRemoval = r.calls;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(r.calls, afterRemoval);
    EXPECT_GE(afterRemoval, 3);
}

TEST(TimerService, TimersFireInTheOrderOfTheirDueTimes) {
    struct Order {
        std::mutex mutex;
        std::vector<int> fired;
        Wz::Semaphore done;
    } order;
    struct Entry {
        Order* order;
        int id;
    };
    auto proc = [](Wz::TimerHandle, void* user) {
        auto* e = static_cast<Entry*>(user);
        bool last;
        {
            std::lock_guard<std::mutex> lock(e->order->mutex);
            e->order->fired.push_back(e->id);
            // Decided under the lock, so that exactly one call sees the third entry and signals.
            last = e->order->fired.size() == 3;
        }
        // The signal is the procedure's last touch of `order`: the test returns (and the
        // stack object goes) as soon as it is seen, so unlocking after it would write into
        // whatever the next test keeps there.
        if (last) e->order->done.Signal();
    };
    // Installed in the order 3, 1, 2, so neither the order of installation nor its reverse can
    // pass for the order of due times.
    Entry late{&order, 3}, early{&order, 1}, middle{&order, 2};
    Wz::InstallEventLoopTimer(0.06, 0, proc, &late);
    Wz::InstallEventLoopTimer(0.0, 0, proc, &early);
    Wz::InstallEventLoopTimer(0.03, 0, proc, &middle);
    ASSERT_EQ(order.done.Wait(10000), 0);
    EXPECT_EQ(order.fired, (std::vector<int>{1, 2, 3}));
}

TEST(TimerService, RemovalFromAnotherThreadWaitsForTheRunningProcedure) {
    struct Blocking {
        Wz::Semaphore entered;
        Wz::Semaphore release;
        std::atomic<bool> returned{false};
    } b;
    auto proc = [](Wz::TimerHandle, void* user) {
        auto* self = static_cast<Blocking*>(user);
        self->entered.Signal();
        self->release.Wait(-1);
        self->returned = true;
    };
    // The timer repeats at a short interval, so it would soon enter the procedure again if removal
    // did not stop it.
    const Wz::TimerHandle h = Wz::InstallEventLoopTimer(0, 0.001, proc, &b);
    ASSERT_EQ(b.entered.Wait(10000), 0);

    std::atomic<bool> removeReturned{false};
    std::thread remover([&] {
        Wz::RemoveEventLoopTimer(h);
        // What the caller relies on: once removal returns, the procedure is not running.
        EXPECT_TRUE(b.returned);
        removeReturned = true;
    });
    // Gives the remover time to get into the removal, which must still be waiting because
    // `release` has not been signalled.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(removeReturned) << "removal must wait while the procedure runs";
    b.release.Signal();
    remover.join();
    EXPECT_TRUE(removeReturned);
    // The first entry's signal was used up above, so a wait that succeeds here means a second
    // call.
    EXPECT_NE(b.entered.Wait(50), 0) << "the removed timer fired again";
}

TEST(TimerService, ProcedureMayRemoveItselfAndOtherTimersWithoutWaiting) {
    struct SelfRemoving {
        Wz::TimerHandle other = 0;
        std::atomic<int> calls{0};
        Wz::Semaphore fired;
    } s;
    Recorder otherRecorder;
    auto proc = [](Wz::TimerHandle self, void* user) {
        auto* state = static_cast<SelfRemoving*>(user);
        ++state->calls;
        // Removal must not wait here: the running procedure is this one, and waiting for it to end
        // would block the timer thread for ever.
        Wz::RemoveEventLoopTimer(self);
        Wz::RemoveEventLoopTimer(state->other);
        state->fired.Signal();
    };
    // The other timer is due far later, so it never gets a chance before it is removed.
    s.other = Wz::InstallEventLoopTimer(0.5, 0.5, &Recorder::Proc, &otherRecorder);
    Wz::InstallEventLoopTimer(0, 0.001, proc, &s);
    ASSERT_EQ(s.fired.Wait(10000), 0);
    std::this_thread::sleep_for(50ms);
    // With an interval of 0.001 the pause leaves room for many more calls, so a count of 1 shows
    // that the self-removal worked.
    EXPECT_EQ(s.calls, 1);
    EXPECT_EQ(otherRecorder.calls, 0);
}

TEST(TimerService, OddTimesAreHandledAndANullProcedureIsRefused) {
    // 0 stands for "no timer", which is why removing it below must do nothing.
    EXPECT_EQ(Wz::InstallEventLoopTimer(0, 0, nullptr, nullptr), 0u);
    Wz::RemoveEventLoopTimer(0);
    Wz::RemoveEventLoopTimer(0xFFFFFFFFull);  // never handed out

    // Negative and NaN times count as "now".
    for (double first : {-5.0, std::nan("")}) {
        Recorder r;
        const Wz::TimerHandle h = Wz::InstallEventLoopTimer(first, -1.0, &Recorder::Proc, &r);
        EXPECT_EQ(r.fired.Wait(10000), 0) << first;
        // The recorder ends with this round of the loop, so the timer must be gone first.
        Wz::RemoveEventLoopTimer(h);
    }
    // Times beyond any clock's range are capped, not overflowed into the past.
    Recorder never;
    const Wz::TimerHandle h = Wz::InstallEventLoopTimer(
        std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
        &Recorder::Proc, &never);
    // A due time that wrapped round into the past would fire at once and end this wait with a
    // signal.
    EXPECT_NE(never.fired.Wait(50), 0);
    Wz::RemoveEventLoopTimer(h);
}

TEST(TimerService, ManyThreadsInstallAndRemoveConcurrently) {
    std::vector<std::thread> threads;
    std::atomic<int> calls{0};
    auto proc = [](Wz::TimerHandle, void* user) { ++*static_cast<std::atomic<int>*>(user); };
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // Due at once and repeating quickly, so that removal often meets a timer that is
                // about to fire or already firing.
                const Wz::TimerHandle h = Wz::InstallEventLoopTimer(0, 0.0001, proc, &calls);
                // Yielding in every third round varies how far the timer gets before it is
                // removed.
                if (i % 3 == 0) std::this_thread::yield();
                Wz::RemoveEventLoopTimer(h);
            }
        });
    for (auto& t : threads) t.join();
    // All 800 timers have been removed by now, so the counter must no longer move.
    const int settled = calls;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls, settled) << "a removed timer fired";
}

}  // namespace
