/*
 * Turns the build's numbers file into a map, answers numbers and images from it, and runs a
 * command while catching its output. SkinNumber and SkinImage each read the file anew through
 * SkinNumbers, so no state is kept between calls. Problems with the file are recorded as non-fatal
 * test failures and a fallback value is returned, so the caller carries on.
 */
#include "SkinTestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

extern char** environ;

namespace skintest {

std::map<std::string, std::string> SkinNumbers() {
    std::map<std::string, std::string> numbers;
    std::ifstream in(SORAVEL_SKIN_NUMBERS);
    if (!in) ADD_FAILURE() << "cannot read " << SORAVEL_SKIN_NUMBERS;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // The first equals sign splits the line, so A=b=c gives the name A and the value b=c.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            ADD_FAILURE() << "not NAME=value: " << line;
            continue;
        }
        numbers[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return numbers;
}

float SkinNumber(const std::string& name) {
    const auto numbers = SkinNumbers();
    const auto found = numbers.find(name);
    if (found == numbers.end()) {
        ADD_FAILURE() << name << " is not in the numbers file";
        return 0.0f;
    }
    char* end = nullptr;
    const float value = std::strtof(found->second.c_str(), &end);
    // A value such as 12px stops at the p, and an empty one leaves end at the start; both are
    // reported.
    if (end == found->second.c_str() || *end) ADD_FAILURE() << name << " is not a number: " << found->second;
    return value;
}

std::string SkinResources() { return testsupport::BuildDir() + "/Soravel/Resources"; }

Texture SkinImage(const std::string& placeholder) {
    const auto numbers = SkinNumbers();
    const auto found = numbers.find(placeholder);
    if (found == numbers.end()) {
        ADD_FAILURE() << placeholder << " is not in the numbers file";
        return {};
    }
    return Texture::Load(SkinResources() + "/" + found->second);
}

CommandResult RunCommand(const std::vector<std::string>& args) {
    CommandResult result;
    testsupport::TempDir dir;
    // Output goes to a file, so a child that writes a lot cannot stall on a full pipe while
    // waitpid waits.
    const std::string log = dir.path() + "/output";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Actions run in order: descriptor 1 must be the log before 2 is copied from it, and both then
    // share one file offset.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << args[0];
        return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ostringstream text;
    text << std::ifstream(log).rdbuf();
    result.output = text.str();
    return result;
}

}  // namespace skintest
