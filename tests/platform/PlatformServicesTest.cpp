// The small services: the up-time clock and the stop alert.
#include <gtest/gtest.h>

#include <time.h>

#include "platform/StopAlert.h"
#include "platform/UpTime.h"

namespace {

// Brackets two up-time readings between two direct CLOCK_MONOTONIC readings, and compares the
// exact text the stop alert writes to standard error.
TEST(UpTime, IsTheMonotonicClockInNanoseconds) {
    timespec before{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    const uint64_t a = Wz::UpTimeNanoseconds();
    const uint64_t b = Wz::UpTimeNanoseconds();
    timespec after{};
    clock_gettime(CLOCK_MONOTONIC, &after);
    EXPECT_LE(a, b);
    // The seconds are widened to 64 bits before the multiplication: 2 s and 5 ns become
    // 2000000005.
    EXPECT_GE(a, uint64_t(before.tv_sec) * 1000000000u + uint64_t(before.tv_nsec));
    EXPECT_LE(b, uint64_t(after.tv_sec) * 1000000000u + uint64_t(after.tv_nsec));
}

TEST(StopAlert, PrintsOneLineOnStandardError) {
    testing::internal::CaptureStderr();
    Wz::StopAlert("Unable to load font", "the skin's font file is missing");
    // Null texts print as empty ones, which leaves the bare separator and the line end.
    Wz::StopAlert(nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to load font: the skin's font file is missing\n: \n");
}

}  // namespace
