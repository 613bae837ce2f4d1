// Shared test helpers: private temporary folders with HOME, XDG_* and SORAVEL_* pointed
// into them, the paths of the built modules, and the independent OSC peers of liblo-tools.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "host/validate/PrivateHome.h"
#include "support/UdpPeer.h"

namespace testsupport {

/// A fresh folder under the system's temporary folder, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    /// Writes a file (creating folders on the way) and answers its full path.
    std::string write(const std::string& relative, const std::string& content) const;
    std::string mkdir(const std::string& relative) const;

private:
    std::string m_path;
};

/// The plug-in's private home (host/validate/PrivateHome.h) in a fresh temporary folder,
/// for the life of the object.
class IsolatedEnvironment {
public:
    const TempDir& dir() const { return m_dir; }
    std::string configHome() const { return m_home.configHome(); }
    std::string dataHome() const { return m_home.dataHome(); }
    std::string localData() const { return m_home.localData(); }
    std::string systemData() const { return m_home.systemData(); }
    /// The user-domain scripts folder, created.
    std::string userScripts() const;
    std::string localScripts() const;
    /// The machine's fonts (/usr/share/fonts) as the private system fonts folder, so that the
    /// core DejaVu faces are found there and nothing else of this machine is.
    void LinkSystemFonts() const;

private:
    TempDir m_dir;
    host::PrivateHome m_home{m_dir.path()};
};

/// The built plug-in module, Soravel/Soravel.so in the build tree.
std::string SoravelModulePath();
/// A test module built from tests/fixtures/NAME.cpp.
std::string FixtureModulePath(const std::string& name);
std::string BuildDir();
std::string SourceDir();

/// Whether a program of that name is on the PATH.
bool HaveTool(const char* name);

/// Runs this test program's test `filter` in private network, mount and host-name namespaces
/// with a D-Bus and an Avahi daemon of their own (tests/osc/dnssd_test.sh), where
/// SORAVEL_DNSSD_INSIDE holds the computer's name, and expects it to pass. The calling test
/// is skipped when it runs inside itself, or when the namespaces cannot be made (the reason
/// shown).
void ExpectPassesInsideDnsSdNamespaces(const std::string& filter);

/// A child process whose standard output comes through a pipe, read line by line.
class PipedChild {
public:
    /// Starts `argv` (argv[0] looked up on the PATH) with `environment` ("NAME=value"
    /// entries; null: this process's), its standard error into `errorPath` unless that is
    /// empty.
    explicit PipedChild(const std::vector<std::string>& argv,
                        const std::vector<std::string>* environment = nullptr,
                        const std::string& errorPath = "");
    /// Kills a child still running, and reaps it.
    ~PipedChild();
    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;

    /// The next line, after those already taken, that holds `text` (at its start when
    /// `atStart`); nullopt when the output ends or none comes within the wait.
    std::optional<std::string> lineWith(const std::string& text, bool atStart, int waitMs);
    void signal(int number) const;
    /// Waits for the child to end, killing it (and failing the current test) after
    /// `limitSeconds`; answers its exit status, 128 + the signal when a signal ended it.
    int wait(int limitSeconds);
    /// All the output, once the child has ended (read to its end).
    const std::string& output();

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_unread;  // read, not yet looked at by lineWith
    std::string m_all;
};

/// Waits for a child to end, killing it (and failing the current test) after `limitSeconds`
/// (0: no limit); answers its exit status, 128 + the signal when a signal ended it.
int WaitForExit(pid_t pid, int limitSeconds);

/// "oscsend 127.0.0.1 PORT ARGUMENTS"; answers its exit status.
int OscSend(int port, const std::string& arguments);

/// oscdump on its own port.
class OscDump {
public:
    explicit OscDump(int port);
    std::string url() const { return "osc.udp://127.0.0.1:" + std::to_string(m_port); }
    /// The next line that holds " path ", without the time tag before it; "" when none
    /// comes within the wait.
    std::string lineWith(const std::string& path, int waitMs = 10000);

private:
    int m_port;
    PipedChild m_child;
};

}  // namespace testsupport
