// Runs the built soravel-host as a user would, and reads and writes the audio files the
// host tests exchange with it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace hosttest {

struct HostRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string workingDirectory;  // empty: the test's own
    /// Variables to set, or to remove (nullopt), for the child only.
    std::map<std::string, std::optional<std::string>> environment;
    /// A host still running after this long is killed and the test fails (0: no limit),
    /// for commands that would otherwise run until stopped.
    int timeLimitSeconds = 0;
};

/// BuildDir()/soravel-host with these arguments, waited for.
HostRun RunHost(const std::vector<std::string>& args, const RunOptions& options = {});

/// BuildDir()/soravel-host started with this process's environment and left running
/// (`soravel-host run`), its standard output read as it comes; stopped by a signal when the
/// test is done with it.
class LiveHost {
public:
    /// `launcher` words go before the host's path ("sh", "-c", "…") when not empty.
    explicit LiveHost(const std::vector<std::string>& args,
                      const std::vector<std::string>& launcher = {});

    /// The next line of output that starts with `prefix`; nullopt when the output ends or
    /// none comes within the wait.
    std::optional<std::string> lineStartingWith(const std::string& prefix, int waitMs = 20000) {
        return m_child->lineWith(prefix, true, waitMs);
    }
    void signal(int number) const { m_child->signal(number); }
    /// Waits for the host to end (killing it, and failing the test, after a minute);
    /// answers its exit code and all its output.
    HostRun finish();

private:
    testsupport::TempDir m_capture;
    std::string m_errPath;
    std::unique_ptr<testsupport::PipedChild> m_child;
};

struct Audio {
    int channels = 0;
    int sampleRate = 0;
    int format = 0;              // libsndfile's SF_FORMAT_* of the file
    std::vector<float> samples;  // interleaved
    long frames() const { return channels ? long(samples.size()) / channels : 0; }
    float sample(long frame, int channel) const {
        return samples[size_t(frame * channels + channel)];
    }
};

/// A 16-bit PCM WAV file whose channel c at frame n is `signal(n, c)`.
void WriteWav(const std::string& path, int channels, int sampleRate, long frames,
              float (*signal)(long frame, int channel));
/// The whole file; fails the current test when it cannot be read.
Audio ReadAudio(const std::string& path);

/// The file names in a folder, sorted; hidden ones included.
std::vector<std::string> FolderContents(const std::string& folder);

}  // namespace hosttest
