// The test modules' event log: one line, printf-formatted, appended to the file named by
// SORAVEL_GUI_TEST_LOG (nothing when it is not set). Any thread; lines never interleave.
#pragma once

namespace testsupport {

void FixtureLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace testsupport
