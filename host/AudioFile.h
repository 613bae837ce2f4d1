// libsndfile wrappers: an input file (any format libsndfile reads, mono or stereo) read as
// two channels, and a stereo 32-bit float WAV output that appears at its path only once it
// is complete. Float rather than 24-bit because feedback near and above 100 % drives the
// effect past full scale, and a render should keep those peaks for the listener to judge.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

#include "host/StereoSource.h"

namespace host {

class AudioFileReader : public StereoSource {
public:
    AudioFileReader() = default;
    ~AudioFileReader() override;
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    /// Refuses files it cannot read and files of more than two channels.
    bool open(const std::string& path, std::string& error);
    int channels() const { return m_info.channels; }

    double sampleRate() const override { return m_info.samplerate; }
    int64_t frames() const override { return m_info.frames; }
    std::string description() const override;
    /// A mono file feeds both channels.
    size_t read(float* left, float* right, size_t count) override;
    std::string error() const override { return m_error; }
    /// Goes back to the first frame; false for a file that cannot seek.
    bool rewind();

private:
    SNDFILE* m_file = nullptr;
    SF_INFO m_info{};
    std::string m_path;
    std::string m_error;
    std::vector<float> m_interleaved;
};

class AudioFileWriter {
public:
    AudioFileWriter() = default;
    /// Removes the temporary file unless commit() succeeded.
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    /// Creates a temporary file beside `path` (same folder, so the final rename cannot
    /// cross file systems); nothing appears at `path` itself yet.
    bool open(const std::string& path, int sampleRate, std::string& error);
    bool write(const float* left, const float* right, size_t count, std::string& error);
    /// Flushes, closes and renames the temporary file to the output path.
    bool commit(std::string& error);

    static constexpr const char* kFormat = "32-bit float WAV, stereo";

private:
    void discard();

    SNDFILE* m_file = nullptr;
    int m_fd = -1;
    std::string m_path;
    std::string m_temporary;
    std::vector<float> m_interleaved;
};

/// Makes an interrupt (SIGINT, SIGTERM, SIGHUP) remove the output being written, so that
/// stopping a long render leaves no temporary file behind. Call once, from main.
void RemoveUnfinishedOutputOnInterrupt();

}  // namespace host
