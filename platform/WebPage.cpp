/*
 * Turns an absolute path into a file URL and hands a URL to xdg-open in a child process.
 * OpenWebPage filters the environment, spawns the child and installs a repeating timer whose user
 * pointer is the process id itself. ReapProc then polls on the timer thread until the child has
 * been collected, and removes its own timer.
 */
#include "platform/WebPage.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/TimerService.h"

extern char** environ;

namespace Wz {

namespace {

constexpr double kReapSeconds = 0.25;

// Polls the child without blocking the timer thread: xdg-open may run as long as the
// browser it starts.
void ReapProc(TimerHandle handle, void* user) {
    const auto pid = pid_t(reinterpret_cast<intptr_t>(user));
    // Answers 0 while the child still runs, which leaves the timer installed for another try.
    const pid_t done = waitpid(pid, nullptr, WNOHANG);
    // ECHILD: the host reaps its children itself.
    if (done == pid || (done < 0 && errno != EINTR)) RemoveEventLoopTimer(handle);
}

bool Inherited(std::string_view entry) {
    for (std::string_view dropped : {"LD_LIBRARY_PATH=", "LD_PRELOAD="})
        if (entry.starts_with(dropped)) return false;
    return true;
}

}  // namespace

std::string FileURL(const std::string& absolutePath) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char c : absolutePath) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            url += char(c);
        } else {
            // A space (0x20) becomes %20: the high four bits pick the 2, the low four the 0. c is
            // unsigned, so both indexes stay within 0..15.
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

bool OpenWebPage(const std::string& url) {
    std::vector<char*> environment;
    for (char** entry = environ; entry && *entry; ++entry)
        if (Inherited(*entry)) environment.push_back(*entry);
    // posix_spawnp finds the end of the list by this null; the other pointers are borrowed from
    // environ, not copied.
    environment.push_back(nullptr);
    std::string program = "xdg-open", argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        std::fprintf(stderr, "Soravel: cannot start xdg-open to show %s: %s\n", url.c_str(),
                     std::strerror(failed));
        return false;
    }
    // The child is already running here, so a refused timer only costs the reaping and the answer
    // stays true.
    if (!InstallEventLoopTimer(kReapSeconds, kReapSeconds, ReapProc,
                               reinterpret_cast<void*>(intptr_t(pid))))
        std::fprintf(stderr, "Soravel: xdg-open (process %d) is left unreaped\n", int(pid));
    return true;
}

}  // namespace Wz
