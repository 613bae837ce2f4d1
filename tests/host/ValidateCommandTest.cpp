// soravel-host validate as a user reads its report: the lines the module prints on purpose
// are labelled as expected right before they come.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "HostProcess.h"
#include "support/TestSupport.h"

namespace {

TEST(ValidateCommand, TheBrokenScriptsLoadErrorIsLabelledAsExpected) {
    const std::string plugin = testsupport::SoravelModulePath();
    ASSERT_TRUE(std::filesystem::exists(plugin)) << plugin;
    testsupport::IsolatedEnvironment env;
    const hosttest::HostRun run = hosttest::RunHost({"validate", plugin, "--section", "scripts"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> lines;
    std::istringstream text(run.out);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    size_t failed = 0;
    while (failed < lines.size() && lines[failed].rfind("@@@ failed to run file: ", 0) != 0) ++failed;
    ASSERT_LT(failed, lines.size()) << run.out;
    EXPECT_NE(lines[failed].find("validation_broken.lua"), std::string::npos) << lines[failed];
    ASSERT_GT(failed, 0u);
    EXPECT_EQ(lines[failed - 1].rfind("    expected below: ", 0), 0u) << run.out;
    EXPECT_NE(lines[failed - 1].find("@@@ failed to run file"), std::string::npos) << lines[failed - 1];
}

}  // namespace
