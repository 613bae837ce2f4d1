// The server against independent OSC peers: liblo's oscsend sends, oscdump listens for the
// replies. Neither shares any code with the server.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "effect/SoravelParameters.h"
#include "osc/OscTestSupport.h"

extern char** environ;

using namespace osctest;

namespace {

bool HaveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " > /dev/null 2>&1").c_str()) == 0;
}

// oscdump on its own port, its standard output read line by line.
class Dump {
public:
    explicit Dump(int port) : m_port(port) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string portText = std::to_string(port);
        char* argv[] = {const_cast<char*>("oscdump"), const_cast<char*>("-L"),
                        const_cast<char*>(portText.c_str()), nullptr};
        if (posix_spawnp(&m_pid, "oscdump", &actions, nullptr, argv, environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_fd = fds[0];
    }
    ~Dump() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0) close(m_fd);
    }
    std::string url() const { return "osc.udp://127.0.0.1:" + std::to_string(m_port); }

    /// The next line that holds " path ", without the time tag before it; "" when none
    /// comes within the wait.
    std::string lineWith(const std::string& path, int waitMs = 10000) {
        const std::string key = " " + path + " ";
        for (;;) {
            const size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                const size_t at = (line + " ").find(key);
                if (at != std::string::npos) return line.substr(at + 1);
                continue;
            }
            pollfd ready{m_fd, POLLIN, 0};
            if (poll(&ready, 1, waitMs) != 1) return "";
            char chunk[512];
            const ssize_t n = read(m_fd, chunk, sizeof chunk);
            if (n <= 0) return "";
            m_buffer.append(chunk, size_t(n));
        }
    }

private:
    int m_port;
    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_buffer;
};

int OscSend(int port, const std::string& arguments) {
    return std::system(("oscsend 127.0.0.1 " + std::to_string(port) + " " + arguments).c_str());
}

}  // namespace

TEST(PeerTools, OscsendSetsAndOscdumpHearsTheReplies) {
    if (!HaveTool("oscsend") || !HaveTool("oscdump"))
        GTEST_SKIP() << "oscsend and oscdump (package liblo-tools) are not installed";
    Instance instance;
    const int port = instance.open();
    Dump dump(FreePort());
    // oscdump needs a moment to bind its port: ask until it has heard an answer.
    bool listening = false;
    for (int attempt = 0; attempt < 100 && !listening; ++attempt) {
        Peer().send(port, (Out("/getNumParameters") << dump.url().c_str() << "/ready").end());
        listening = dump.lineWith("/ready", 100) == "/ready i 19";
    }
    ASSERT_TRUE(listening) << "oscdump never printed the server's reply";

    ASSERT_EQ(OscSend(port, "/set if 5 42.5"), 0);
    ASSERT_EQ(OscSend(port, "/get iss 5 " + dump.url() + " /v"), 0);
    EXPECT_EQ(dump.lineWith("/v"), "/v if 5 42.500000");
    EXPECT_EQ(instance.effect.value(soravel::kFeedback), 42.5f);
    // Values that are not finite are refused: the output would turn to NaN.
    ASSERT_EQ(OscSend(port, "/set if 0 nan"), 0);
    ASSERT_EQ(OscSend(port, "/set if 0 -inf"), 0);
    ASSERT_EQ(OscSend(port, "/get iss 0 " + dump.url() + " /mix"), 0);
    EXPECT_EQ(dump.lineWith("/mix"), "/mix if 0 50.000000");

    ASSERT_EQ(OscSend(port, "/call sss mixed " + dump.url() + " /r"), 0);
    EXPECT_EQ(dump.lineWith("/r"), "/r fsf 2.500000 \"word\" 7.000000");

    ASSERT_EQ(OscSend(port, "/startNote if 60 1.0"), 0);
    ASSERT_EQ(OscSend(port, "/call sss lastNoteOn " + dump.url() + " /n"), 0);
    EXPECT_EQ(dump.lineWith("/n"), "/n fff 2.000000 60.000000 127.000000");

    ASSERT_EQ(OscSend(port, "/registerUpdate iss 0 " + dump.url() + " /mix"), 0);
    ASSERT_EQ(OscSend(port, "/getAllRegistered"), 0);
    EXPECT_EQ(dump.lineWith("/mix"), "/mix if 0 50.000000");
}
