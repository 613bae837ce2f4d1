/*
 * Reads audio through libsndfile into separate left and right buffers, and writes stereo float WAV
 * output by way of a hidden temporary file. A reader needs a successful open() before read() or
 * rewind(). A writer goes through open(), write() for each block and commit(), which renames the
 * temporary onto the requested path; a failed commit() or the destructor ends in discard(), which
 * deletes it. The path buffer and flag shared with the signal handler hold one name, so only one
 * writer should be open at a time.
 */
#include "host/AudioFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

namespace host {

namespace {

// The one temporary output being written, for the interrupt handler: a plain buffer and a
// flag, since a signal handler may touch nothing else.
char g_unfinished[PATH_MAX];
// Nonzero means g_unfinished holds a complete path; volatile sig_atomic_t lets the handler read it
// at whatever point it interrupts.
volatile sig_atomic_t g_hasUnfinished = 0;

// Restores the default action and raises the signal again, so the process still ends by that
// signal and its parent does not see a normal exit.
void OnInterrupt(int signal) {
    if (g_hasUnfinished) unlink(g_unfinished);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The flag goes up after the copy, so a signal in between never makes the handler use half a name.
// The terminator needs a byte too, hence >= in the length check.
void MarkUnfinished(const std::string& path) {
    if (path.size() >= sizeof g_unfinished) return;
    std::memcpy(g_unfinished, path.c_str(), path.size() + 1);
    g_hasUnfinished = 1;
}

// With a null file libsndfile describes the last failed open, which is what both open() methods
// need.
std::string SndfileError(SNDFILE* file) {
    std::string e = sf_strerror(file);
    while (!e.empty() && (e.back() == '.' || e.back() == '\n' || e.back() == ' ')) e.pop_back();
    return e;
}

// The mask can only be read by setting it, so it is zeroed and put straight back. With a mask of
// 022 the result is 0666 & ~022 = 0644.
mode_t CreationMode() {
    // mkstemp creates 0600; a rendered file should get what any new file gets.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void RemoveUnfinishedOutputOnInterrupt() {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller ignores (nohup's hang-up) stays ignored.
        if (std::signal(s, OnInterrupt) == SIG_IGN) std::signal(s, SIG_IGN);
    }
}

// ---- reading ------------------------------------------------------------------------

AudioFileReader::~AudioFileReader() {
    if (m_file) sf_close(m_file);
}

bool AudioFileReader::open(const std::string& path, std::string& error) {
    m_path = path;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "cannot read " + path + ": it is a folder";
        return false;
    }
    m_file = sf_open(path.c_str(), SFM_READ, &m_info);
    if (!m_file) {
        error = "cannot read " + path + ": " + SndfileError(nullptr);
        return false;
    }
    // read() splits frames into one left and one right sample, so it has no place for a third
    // channel.
    if (m_info.channels > 2) {
        error = path + " has " + std::to_string(m_info.channels) +
                " channels; soravel-host renders mono or stereo input";
        return false;
    }
    return true;
}

std::string AudioFileReader::description() const {
    return m_path + " (" + (m_info.channels == 1 ? "mono" : "stereo") + ", " +
           std::to_string(m_info.samplerate) + " Hz)";
}

size_t AudioFileReader::read(float* left, float* right, size_t count) {
    const int channels = m_info.channels;
    m_interleaved.resize(count * size_t(channels));
    const sf_count_t got = sf_readf_float(m_file, m_interleaved.data(), sf_count_t(count));
    // A short count is also the normal end of the file, so only libsndfile's error state tells a
    // failure apart. The frames that did arrive are still returned; callers learn of the failure
    // from error().
    if (got < sf_count_t(count) && sf_error(m_file) != SF_ERR_NO_ERROR)
        m_error = "cannot read " + m_path + ": " + SndfileError(m_file);
    for (sf_count_t i = 0; i < got; ++i) {
        // For frame 3 of a stereo file these are samples 6 and 7; with one channel both indexes
        // are 3, which copies mono to both sides.
        left[i] = m_interleaved[size_t(i) * size_t(channels)];
        right[i] = m_interleaved[size_t(i) * size_t(channels) + size_t(channels - 1)];
    }
    return size_t(got);
}

bool AudioFileReader::rewind() { return sf_seek(m_file, 0, SEEK_SET) == 0; }

// ---- writing ------------------------------------------------------------------------

AudioFileWriter::~AudioFileWriter() { discard(); }

// Can run at any stage and more than once, since each member is reset as it is released.
// libsndfile closes first because it may still write through the descriptor.
void AudioFileWriter::discard() {
    if (m_file) sf_close(m_file);
    m_file = nullptr;
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty()) {
        g_hasUnfinished = 0;
        unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

bool AudioFileWriter::open(const std::string& path, int sampleRate, std::string& error) {
    namespace fs = std::filesystem;
    m_path = path;
    struct stat st;
    // Caught here rather than by the final rename, after a render that was all for nothing.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "cannot write " + path + ": it is a folder";
        return false;
    }
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // Hidden, so a folder listing during a long render does not show a half-written file.
    std::string name = (folder / ("." + target.filename().string() + ".partial-XXXXXX")).string();
    // mkstemp replaces the six X's in place, so afterwards `name` is the real path: "out/a.wav"
    // gives "out/.a.wav.partial-" plus six characters.
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    m_fd = fd;
    m_temporary = name;
    MarkUnfinished(m_temporary);
    fchmod(fd, CreationMode());

    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // The descriptor stays ours, so that it is closed exactly once whatever libsndfile does.
    m_file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!m_file) {
        error = "cannot write " + path + ": " + SndfileError(nullptr);
        discard();
        return false;
    }
    return true;
}

bool AudioFileWriter::write(const float* left, const float* right, size_t count,
                            std::string& error) {
    m_interleaved.resize(count * 2);
    for (size_t i = 0; i < count; ++i) {
        m_interleaved[2 * i] = left[i];
        m_interleaved[2 * i + 1] = right[i];
    }
    if (sf_writef_float(m_file, m_interleaved.data(), sf_count_t(count)) != sf_count_t(count)) {
        error = "cannot write " + m_path + ": " + SndfileError(m_file);
        return false;
    }
    return true;
}

// Each handle is cleared before its result is checked, so discard() on a failure path cannot close
// it a second time. Closing comes before the rename because a late write error may only show up
// there.
bool AudioFileWriter::commit(std::string& error) {
    sf_write_sync(m_file);
    const int closed = sf_close(m_file);
    m_file = nullptr;
    if (closed != 0) {
        error = "cannot write " + m_path + ": " + sf_error_number(closed);
        discard();
        return false;
    }
    const int fd = m_fd;
    m_fd = -1;
    if (close(fd) != 0) {
        error = "cannot write " + m_path + ": " + std::strerror(errno);
        discard();
        return false;
    }
    if (rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        error = "cannot write " + m_path + ": " + std::strerror(errno);
        discard();
        return false;
    }
    // Cleared after the rename: a signal just before this finds nothing under the temporary name,
    // and the finished file stays.
    g_hasUnfinished = 0;
    m_temporary.clear();
    return true;
}

}  // namespace host
