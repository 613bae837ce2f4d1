// soravel-host's own usage: every command listed, its name apart from its summary.
#include <gtest/gtest.h>

#include <regex>

#include "HostProcess.h"

namespace {

TEST(HostUsage, ListsEveryCommandApartFromItsSummary) {
    const hosttest::HostRun run = hosttest::RunHost({"--help"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* command : {"info", "render", "demo", "run", "edit", "validate"}) {
        const std::regex row(std::string("\n  ") + command + "  +[a-z]");
        EXPECT_TRUE(std::regex_search(run.out, row)) << command << " in\n" << run.out;
    }
}

}  // namespace
