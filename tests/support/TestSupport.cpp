/*
 * Gives the tests temporary folders, build paths and child processes. PipedChild spawns a program
 * with its standard output on a pipe; lineWith consumes that output while the child runs, wait
 * reaps the child, and output then reads what remains. The process id is the shared state: it is
 * -1 once there is nothing to signal or reap, and output reads from the pipe only then. OscDump
 * and the namespace run are built on PipedChild.
 */
#include "support/TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
    std::string templ = (fs::temp_directory_path() / "soravel-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, so it needs the string's own
    // buffer.
    if (!mkdtemp(templ.data())) std::abort();
    m_path = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error code takes a failed removal without a throw; an exception leaving a destructor
    // would end the program.
    fs::remove_all(m_path, ec);
}

std::string TempDir::write(const std::string& relative, const std::string& content) const {
    fs::path p = fs::path(m_path) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
}

std::string TempDir::mkdir(const std::string& relative) const {
    fs::path p = fs::path(m_path) / relative;
    fs::create_directories(p);
    return p.string();
}

std::string IsolatedEnvironment::userScripts() const {
    fs::create_directories(m_home.userScripts());
    return m_home.userScripts();
}

std::string IsolatedEnvironment::localScripts() const {
    fs::create_directories(m_home.localScripts());
    return m_home.localScripts();
}

void IsolatedEnvironment::LinkSystemFonts() const {
    std::error_code ec;
    fs::create_symlink("/usr/share/fonts", systemData() + "/fonts", ec);
}

std::string BuildDir() { return SORAVEL_BUILD_DIR; }
std::string SourceDir() { return SORAVEL_SOURCE_DIR; }
std::string SoravelModulePath() { return BuildDir() + "/Soravel/Soravel.so"; }
std::string FixtureModulePath(const std::string& name) {
    return BuildDir() + "/fixtures/" + name + "/" + name + ".so";
}

bool HaveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " > /dev/null 2>&1").c_str()) == 0;
}

void ExpectPassesInsideDnsSdNamespaces(const std::string& filter) {
    if (std::getenv("SORAVEL_DNSSD_INSIDE")) GTEST_SKIP() << "this is the run inside";
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // The word after the command text becomes $0, here the script, and the rest become its
    // arguments. exec keeps the process id, so a kill at the time limit reaches the script's shell
    // itself.
    PipedChild script({"sh", "-c", "exec sh \"$0\" \"$@\" 2>&1",
                       SourceDir() + "/tests/osc/dnssd_test.sh", std::string(self, size_t(n)),
                       filter});
    // The script sets up its daemons in a few seconds, and the test inside has limits of its own.
    const int status = script.wait(600);
    const std::string& output = script.output();
    if (status == 77) GTEST_SKIP() << output;
    EXPECT_EQ(status, 0) << output;
    // A filter that matches no test also exits with 0, so the summary must name one passed test.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

PipedChild::PipedChild(const std::vector<std::string>& argv,
                       const std::vector<std::string>* environment,
                       const std::string& errorPath) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of programs started elsewhere; the copy made by dup2
    // lacks the flag and stays open as the child's standard output.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    if (!errorPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> words = argv;
    std::vector<char*> argvPointers;
    for (std::string& w : words) argvPointers.push_back(w.data());
    argvPointers.push_back(nullptr);
    std::vector<std::string> variables = environment ? *environment : std::vector<std::string>();
    std::vector<char*> envPointers;
    for (std::string& v : variables) envPointers.push_back(v.data());
    envPointers.push_back(nullptr);
    const int spawned =
        posix_spawnp(&m_pid, argvPointers[0], &actions, nullptr, argvPointers.data(),
                     environment ? envPointers.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held the write end, reading would never see the end of the output.
    close(fds[1]);
    m_out = fds[0];
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << strerror(spawned);
        m_pid = -1;
    }
}

PipedChild::~PipedChild() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
}

std::optional<std::string> PipedChild::lineWith(const std::string& text, bool atStart,
                                                int waitMs) {
    for (;;) {
        // Lines passed over are taken too: with alpha and beta waiting, a search for beta means
        // alpha can no longer be found. A part line stays in m_unread until its newline arrives.
        for (size_t end; (end = m_unread.find('\n')) != std::string::npos;) {
            const std::string line = m_unread.substr(0, end);
            m_unread.erase(0, end + 1);
            // A text that ends in a space also matches at the end of the line.
            const size_t at = (line + " ").find(text);
            if (at != std::string::npos && (!atStart || at == 0)) return line;
        }
        pollfd ready{m_out, POLLIN, 0};
        if (m_out < 0 || poll(&ready, 1, waitMs) != 1) return std::nullopt;
        char chunk[4096];
        const ssize_t n = read(m_out, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        m_unread.append(chunk, size_t(n));
        m_all.append(chunk, size_t(n));
    }
}

void PipedChild::signal(int number) const {
    // kill with -1 would signal every process this one may signal, hence the check.
    if (m_pid > 0) kill(m_pid, number);
}

int PipedChild::wait(int limitSeconds) {
    if (m_pid < 0) return -1;
    // What is left unread fits the pipe, so the child can end before it is read.
    const int status = WaitForExit(m_pid, limitSeconds);
    // The reaped id may be given to another process, so the destructor must no longer kill it;
    // this also lets output read the pipe.
    m_pid = -1;
    return status;
}

const std::string& PipedChild::output() {
    char chunk[4096];
    for (ssize_t n; m_pid < 0 && m_out >= 0 && (n = read(m_out, chunk, sizeof chunk)) > 0;)
        m_all.append(chunk, size_t(n));
    return m_all;
}

int WaitForExit(pid_t pid, int limitSeconds) {
    int status = 0;
    if (limitSeconds > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the child process still ran after " << limitSeconds << " s";
                kill(pid, SIGKILL);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // After a kill, or without a limit, this call reaps the child. When the loop has already
    // reaped it, the call fails and status keeps the loop's result.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int OscSend(int port, const std::string& arguments) {
    return std::system(("oscsend 127.0.0.1 " + std::to_string(port) + " " + arguments).c_str());
}

// The -L option makes oscdump write out each line at once; into a pipe, lines would otherwise wait
// in its buffer.
OscDump::OscDump(int port)
    : m_port(port), m_child({"oscdump", "-L", std::to_string(port)}) {}

std::string OscDump::lineWith(const std::string& path, int waitMs) {
    const std::string key = " " + path + " ";
    const std::optional<std::string> line = m_child.lineWith(key, false, waitMs);
    if (!line) return "";
    // With the path /vol, the line "17 /vol f 0.5" has the key at 2, so the text from 3, "/vol f
    // 0.5", is answered. The spaces in the key keep /volume from matching.
    return line->substr((*line + " ").find(key) + 1);
}

}  // namespace testsupport
