/*
 * Starts the host program as a child process and hands back its exit code and text, with helpers
 * for the audio files and folders the tests compare. RunHost sends both output streams to
 * temporary files, waits for the end and then reads them. LiveHost passes its command to a
 * PipedChild, so that output can be read while the host runs, and only the error stream goes to a
 * file. Both build their command line in HostCommand. Problems are reported as test failures on
 * the spot, so these functions belong inside a running test.
 */
#include "HostProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TestSupport.h"

extern char** environ;

namespace hosttest {

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Inherited entries named in the options are dropped first, then those with a value are added
// again. A variable being replaced thus appears once, not as an old and a new entry of which the
// child might find the old, and one mapped to nullopt stays out.
std::vector<std::string> ChildEnvironment(const RunOptions& options) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!options.environment.count(name)) env.push_back(entry);
    }
    for (const auto& [name, value] : options.environment)
        if (value) env.push_back(name + "=" + *value);
    return env;
}

}  // namespace

namespace {

// How long a stopped host may take to end: its plug-in waits up to 10 s for each OSC task.
constexpr int kStopLimitSeconds = 60;

std::vector<std::string> HostCommand(const std::vector<std::string>& launcher,
                                     const std::vector<std::string>& args) {
    std::vector<std::string> words = launcher;
    words.push_back(testsupport::BuildDir() + "/soravel-host");
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

}  // namespace

HostRun RunHost(const std::vector<std::string>& args, const RunOptions& options) {
    testsupport::TempDir capture;
    const std::string outPath = capture.path() + "/out", errPath = capture.path() + "/err";
    std::vector<std::string> argvStrings = HostCommand({}, args);
    std::vector<char*> argv;
    // The pointers refer into argvStrings, which must not change or go away before the spawn; the
    // list has to end with a null pointer. The same holds for envp.
    for (std::string& a : argvStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = ChildEnvironment(options);
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Files rather than pipes: a child that prints a lot cannot block on a full pipe while this
    // process only waits for it.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // File actions run in the order added, so the capture files are opened before the folder
    // changes. The program is started after the change, so a relative host path would be looked up
    // from the new folder.
    if (!options.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);

    HostRun run;
    if (spawned != 0) {
        // posix_spawn returns the error number instead of setting errno. The caller gets the
        // default exit code of -1.
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << strerror(spawned);
        return run;
    }
    run.exitCode = testsupport::WaitForExit(pid, options.timeLimitSeconds);
    run.out = ReadWhole(outPath);
    run.err = ReadWhole(errPath);
    return run;
}

// The initialisers depend on the order of the members: the error path needs the capture folder,
// and the child needs the error path.
LiveHost::LiveHost(const std::vector<std::string>& args, const std::vector<std::string>& launcher)
    : m_errPath(m_capture.path() + "/err"),
      m_child(std::make_unique<testsupport::PipedChild>(HostCommand(launcher, args), nullptr,
                                                        m_errPath)) {}

HostRun LiveHost::finish() {
    HostRun run;
    // Waiting comes first, so that the error file is complete when it is read.
    run.exitCode = m_child->wait(kStopLimitSeconds);
    run.out = m_child->output();
    run.err = ReadWhole(m_errPath);
    return run;
}

void WriteWav(const std::string& path, int channels, int sampleRate, long frames,
              float (*signal)(long frame, int channel)) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // This leaves only WriteWav; the calling test goes on unless it checks for the failure itself.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> samples(size_t(frames * channels));
    // Interleaved by frame: in stereo, frame 3 of channel 1 lands at 3 * 2 + 1 = 7.
    for (long n = 0; n < frames; ++n)
        for (int c = 0; c < channels; ++c) samples[size_t(n * channels + c)] = signal(n, c);
    EXPECT_EQ(sf_writef_float(file, samples.data(), frames), frames);
    sf_close(file);
}

Audio ReadAudio(const std::string& path) {
    Audio audio;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        // The empty Audio has 0 channels, for which frames() answers 0 instead of dividing.
        return audio;
    }
    audio.channels = info.channels;
    audio.sampleRate = info.samplerate;
    audio.format = info.format;
    audio.samples.resize(size_t(info.frames * info.channels));
    EXPECT_EQ(sf_readf_float(file, audio.samples.data(), info.frames), info.frames);
    sf_close(file);
    return audio;
}

std::vector<std::string> FolderContents(const std::string& folder) {
    std::vector<std::string> names;
    // The iterator gives no fixed order, hence the sort. It lists subfolders by name without
    // entering them, and throws if the folder does not exist.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace hosttest
