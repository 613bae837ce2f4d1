// The event log of the test modules: a line appended to the file that SORAVEL_GUI_TEST_LOG
// names, which the tests read back; nothing when the variable is not set.
#pragma once

namespace testsupport {

void FixtureLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace testsupport
