// Critical regions, event groups and semaphores: the cross-thread primitives.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/CriticalRegion.h"
#include "platform/EventGroup.h"
#include "platform/Semaphore.h"

namespace {

// Tests the lock, the event bits and the semaphore, alone and between threads. The critical region
// lets its holder enter again, so exclusion can be seen just from another thread. Event bits add
// up until a wait takes them all together, whereas repeated semaphore signals merge into one. A
// wait of 0 polls, and -1 waits without limit.
TEST(CriticalRegion, HolderMayEnterAgainAndOthersWaitUntilEveryEntryIsBalanced) {
    Wz::CriticalRegion region;
    region.Enter();
    region.Enter();
    EXPECT_TRUE(region.TryEnter());  // a third, nested entry by the holder

    // Each probe runs on a fresh thread that is joined at once, so `entered` can be a plain bool.
    // A successful probe leaves again and does not disturb the count.
    auto tryFromOtherThread = [&] {
        bool entered = false;
        std::thread([&] {
            entered = region.TryEnter();
            if (entered) region.Exit();
        }).join();
        return entered;
    };
    EXPECT_FALSE(tryFromOtherThread());
    // Three entries minus two exits leave one, so the region is still held; the third exit frees
    // it.
    region.Exit();
    region.Exit();
    EXPECT_FALSE(tryFromOtherThread());
    region.Exit();
    EXPECT_TRUE(tryFromOtherThread());
}

TEST(CriticalRegion, ABoundedWaitGivesUpOnAHolderAndEntersWhenItLeaves) {
    Wz::CriticalRegion region;
    constexpr uint64_t kTenMilliseconds = 10000000;
    constexpr uint64_t kMinute = 60000000000;
    std::atomic<bool> held{false}, leave{false};
    std::thread holder([&] {
        std::lock_guard<Wz::CriticalRegion> lock(region);
        held = true;
        while (!leave) std::this_thread::yield();
        // This nested entry needs its own Exit below. The guard gives back just the entry it made
        // itself.
        EXPECT_TRUE(region.TryEnterFor(kTenMilliseconds));  // the holder enters again at once
        region.Exit();
    });
    while (!held) std::this_thread::yield();
    EXPECT_FALSE(region.TryEnterFor(kTenMilliseconds));  // returns although still held
    // A wait that the holder's leaving ends: entered.
    std::atomic<bool> waiting{false};
    std::thread waiter([&] {
        waiting = true;
        // A minute is the upper bound, not a delay: the wait ends as soon as the holder leaves.
        EXPECT_TRUE(region.TryEnterFor(kMinute));
        region.Exit();
    });
    while (!waiting) std::this_thread::yield();
    // Gives the waiter time to block in TryEnterFor, since `waiting` is set just before that call.
    // If it is slower, it finds the region free and the test still passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    leave = true;
    holder.join();
    waiter.join();
}

TEST(CriticalRegion, GivesMutualExclusionThroughLockGuard) {
    Wz::CriticalRegion region;
    long counter = 0;  // deliberately plain: the region is what protects it
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                std::lock_guard<Wz::CriticalRegion> lock(region);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 40000);
}

TEST(EventGroup, WaitHandsBackEveryBitSetSoFarAndClearsThem) {
    Wz::EventGroup group;
    group.Set(0x1);
    // The top bit is an ordinary event bit: 0x1 and 0x80000000 combine to 0x80000001, and setting
    // 0x1 twice changes nothing.
    group.Set(0x80000000u);
    group.Set(0x1);
    EXPECT_EQ(group.Wait(0), 0x80000001u);
    EXPECT_EQ(group.Wait(0), 0u) << "the bits were cleared by the first wait";
}

TEST(EventGroup, TimedOutWaitHandsBackNoBits) {
    Wz::EventGroup group;
    EXPECT_EQ(group.Wait(20), 0u);
    group.Set(0);  // setting no bits wakes nobody
    EXPECT_EQ(group.Wait(20), 0u);
}

TEST(EventGroup, SetFromAnotherThreadWakesAnUnlimitedWait) {
    Wz::EventGroup group;
    // The setter may run before or after the wait begins. Both orders work, because bits stay set
    // until a wait takes them.
    std::thread setter([&] { group.Set(0x4); });
    EXPECT_EQ(group.Wait(-1), 0x4u);
    setter.join();
}

TEST(Semaphore, SignalBeforeWaitIsRememberedButNotCounted) {
    Wz::Semaphore semaphore;
    semaphore.Signal();
    semaphore.Signal();  // binary: the maximum is 1
    EXPECT_EQ(semaphore.Wait(0), 0);
    EXPECT_EQ(semaphore.Wait(20), Wz::kMPTimeoutErr);
}

TEST(Semaphore, WaitEndsWhenAnotherThreadSignals) {
    Wz::Semaphore semaphore;
    std::atomic<bool> signalled{false};
    std::thread signaller([&] {
        // Set before the signal, so the waiter must see it once its wait has succeeded.
        signalled = true;
        semaphore.Signal();
    });
    // The large bound turns a lost wake-up into a failure instead of a hang.
    EXPECT_EQ(semaphore.Wait(10000), 0);
    EXPECT_TRUE(signalled);
    signaller.join();
}

}  // namespace
