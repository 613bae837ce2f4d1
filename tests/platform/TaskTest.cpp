// Preemptive tasks: start, bounded join, and the report-and-detach of a task that does not stop.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Semaphore.h"
#include "platform/Task.h"

namespace {

// Runs tasks whose entry blocks on a gate, so that a test decides when the thread may end. The
// entry notes its thread, waits for `release` and then signals `ended`; a release signalled
// beforehand is remembered and lets it run straight through. `ended` comes just before the entry
// returns, so tests that need a finished task also poll Finished.
struct Gate {
    Wz::Semaphore release;
    Wz::Semaphore ended;
    std::atomic<std::thread::id> ranOn{};
};

void WaitForRelease(void* arg) {
    auto* gate = static_cast<Gate*>(arg);
    gate->ranOn = std::this_thread::get_id();
    gate->release.Wait(-1);
    gate->ended.Signal();
}

TEST(Task, RunsTheEntryOnItsOwnThreadWithItsArgument) {
    ASSERT_TRUE(Wz::TasksAvailable());
    Gate gate;
    gate.release.Signal();
    Wz::Task task(&WaitForRelease, &gate);
    EXPECT_TRUE(task.Started());
    EXPECT_TRUE(task.JoinFor(10000));
    EXPECT_TRUE(task.Finished());
    EXPECT_NE(gate.ranOn.load(), std::this_thread::get_id());
    // The default id means that the entry never stored one. It would also differ from this
    // thread's id and pass the check above.
    EXPECT_NE(gate.ranOn.load(), std::thread::id());
}

TEST(Task, BoundedJoinOfATaskStillRunningFailsAndLeavesItJoinable) {
    Gate gate;
    Wz::Task task(&WaitForRelease, &gate);
    // Nothing has signalled `release` yet, so the task cannot end within the bound, however slow
    // the machine is.
    EXPECT_FALSE(task.JoinFor(20));
    EXPECT_FALSE(task.Finished());
    gate.release.Signal();
    task.Join();
    EXPECT_TRUE(task.Finished());
}

TEST(Task, TerminateJoinsAFinishedTask) {
    Gate gate;
    gate.release.Signal();
    Wz::Task task(&WaitForRelease, &gate);
    // `ended` alone is not enough: the thread may still be on its way out, and Terminate could
    // then find a running task and report it.
    ASSERT_EQ(gate.ended.Wait(10000), 0);
    while (!task.Finished()) std::this_thread::yield();
    testing::internal::CaptureStderr();
    task.Terminate();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Task, TaskThatDoesNotStopIsReportedAndDetachedWithItsObjectsKept) {
    // The task's objects must outlive it once it is detached: this one lives for the program.
    static Gate gate;
    {
        Wz::Task task(&WaitForRelease, &gate);
        testing::internal::CaptureStderr();
        // The entry still waits for `release`, so the task is certain to be running when it is
        // told to end.
        task.Terminate();
        EXPECT_NE(testing::internal::GetCapturedStderr().find("did not stop"), std::string::npos);
    }
    // The detached thread still runs and still finishes normally.
    gate.release.Signal();
    EXPECT_EQ(gate.ended.Wait(10000), 0);
}

TEST(Task, DestroyingAFinishedTaskJoinsIt) {
    Gate gate;
    gate.release.Signal();
    auto task = std::make_unique<Wz::Task>(&WaitForRelease, &gate);
    ASSERT_EQ(gate.ended.Wait(10000), 0);
    while (!task->Finished()) std::this_thread::yield();
    testing::internal::CaptureStderr();
    // The destructor must find a finished task and join it quietly; the empty capture below shows
    // that nothing was reported.
    task.reset();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
