// Host-name look-ups for OSC reply addresses. Numeric addresses never reach a resolver; the
// name cases run in a forked child whose private mount namespace lays the test's own hosts
// file (and a name-service order without DNS) over /etc, so they neither wait on a network
// resolver nor depend on what the machine's /etc/hosts says.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/HostResolver.h"
#include "support/TestSupport.h"

namespace {

constexpr int kSkipped = 77;

// A name no real resolver knows, so an answer can only come from the test's hosts file.
constexpr const char* kHostsFile =
    "127.0.0.1 localhost\n"
    "192.0.2.7 studio.soravel-test studio\n";

struct ChildOutcome {
    enum { Passed, Failed, Skipped } kind = Failed;
    std::string text;  // the failures, or why it was skipped
};

bool WriteText(const std::string& path, const char* text) {
    std::ofstream out(path);
    out << text;
    return bool(out.flush());
}

/// In the child: a private mount namespace in which /etc is an overlay whose upper layer holds
/// the test's hosts file and nsswitch.conf. Answers why it could not be made, or "".
std::string EnterOwnHostsNamespace(const std::string& scratch) {
    if (unshare(CLONE_NEWNS) != 0)
        return std::string("no private mount namespace (") + std::strerror(errno) + ")";
    // Without this the overlay would propagate back into the machine's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        const int why = errno;
        return std::string("the mounts cannot be made private (") + std::strerror(why) +
               (why == EINVAL ? ", as in a chroot whose root is not a mount point)" : ")");
    }
    if (mount("tmpfs", scratch.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0)
        return std::string("no tmpfs (") + std::strerror(errno) + ")";
    const std::string upper = scratch + "/upper", work = scratch + "/work";
    if (mkdir(upper.c_str(), 0755) != 0 || mkdir(work.c_str(), 0755) != 0 ||
        !WriteText(upper + "/hosts", kHostsFile) ||
        !WriteText(upper + "/nsswitch.conf", "hosts: files\n"))
        return std::string("cannot fill the overlay (") + std::strerror(errno) + ")";
    // An overlay rather than a bind mount over /etc/hosts: a minimal root has no hosts file
    // to mount over.
    const std::string options = "lowerdir=/etc,upperdir=" + upper + ",workdir=" + work;
    if (mount("overlay", "/etc", "overlay", 0, options.c_str()) != 0)
        return std::string("no overlay over /etc (") + std::strerror(errno) + ")";
    return "";
}

/// Runs `check` (answering its failures, "" when it passed) in a forked child inside the
/// namespace above.
ChildOutcome InOwnHostsNamespace(std::string (*check)()) {
    testsupport::TempDir scratch;
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) return {ChildOutcome::Failed, "pipe failed"};
    const pid_t pid = fork();
    if (pid < 0) return {ChildOutcome::Failed, "fork failed"};
    if (pid == 0) {
        close(channel[0]);
        std::string text = EnterOwnHostsNamespace(scratch.path());
        const bool skipped = !text.empty();
        if (!skipped) text = check();
        (void)!write(channel[1], text.data(), text.size());
        _exit(skipped ? kSkipped : text.empty() ? 0 : 1);
    }
    close(channel[1]);
    ChildOutcome outcome;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        outcome.text.append(buffer, size_t(n));
    close(channel[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) outcome.kind = ChildOutcome::Passed;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kSkipped) outcome.kind = ChildOutcome::Skipped;
    if (!WIFEXITED(status)) outcome.text += " (the child ended by signal)";
    return outcome;
}

#define EXPECT_IN_OWN_HOSTS_NAMESPACE(check)                                       \
    do {                                                                          \
        const ChildOutcome outcome = InOwnHostsNamespace(check);                  \
        if (outcome.kind == ChildOutcome::Skipped) GTEST_SKIP() << outcome.text;  \
        EXPECT_EQ(outcome.kind, ChildOutcome::Passed) << outcome.text;            \
    } while (0)

std::string Expect(const char* host, uint32_t expected) {
    const uint32_t got = Wz::ResolveHost(host);
    if (got == expected) return "";
    return std::string("ResolveHost(\"") + host + "\") gave " + std::to_string(got) +
           ", not " + std::to_string(expected) + "\n";
}

TEST(HostResolver, NumbersNeedNoResolver) {
    EXPECT_EQ(Wz::ResolveHost("127.0.0.1"), 0x7f000001u);
    EXPECT_EQ(Wz::ResolveHost("192.0.2.5"), 0xc0000205u);
    EXPECT_EQ(Wz::ResolveHost(""), 0u);
    EXPECT_EQ(Wz::LocalAddressFor(0x7f000001u, 9000), 0x7f000001u);
}

TEST(HostResolver, NamesComeFromTheHostsFile) {
    EXPECT_IN_OWN_HOSTS_NAMESPACE([] {
        return Expect("localhost", 0x7f000001u) + Expect("studio.soravel-test", 0xc0000207u) +
               Expect("studio", 0xc0000207u) + Expect("no-such-host.invalid", 0u);
    });
}

TEST(HostResolver, ManyThreadsResolveNamesAtOnce) {
    EXPECT_IN_OWN_HOSTS_NAMESPACE([] {
        std::vector<std::thread> threads;
        std::atomic<int> wrong{0};
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 200; ++i) {
                    const bool name = i % 2;
                    const uint32_t expected = name ? 0xc0000207u : 0x7f000001u;
                    if (Wz::ResolveHost(name ? "studio" : "127.0.0.1") != expected) ++wrong;
                }
            });
        for (auto& t : threads) t.join();
        return wrong ? std::to_string(wrong.load()) + " of 1600 look-ups were wrong"
                     : std::string();
    });
}

}  // namespace
