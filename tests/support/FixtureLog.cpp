/*
 * Appends one formatted line per call to a file named by the environment, reopening it each time.
 */
#include "support/FixtureLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace testsupport {

void FixtureLog(const char* format, ...) {
    const char* path = std::getenv("SORAVEL_GUI_TEST_LOG");
    if (!path) return;
    static std::mutex lock;
    // Held until after fclose, so another thread's text cannot land before this line's newline.
    std::lock_guard<std::mutex> guard(lock);
    FILE* file = std::fopen(path, "a");
    if (!file) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fputc('\n', file);
    std::fclose(file);
}

}  // namespace testsupport
