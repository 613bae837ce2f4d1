// Runs the built soravel-host as a user would, and reads and writes the audio files the
// host tests exchange with it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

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
};

/// BuildDir()/soravel-host with these arguments, waited for.
HostRun RunHost(const std::vector<std::string>& args, const RunOptions& options = {});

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
