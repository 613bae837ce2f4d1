// What a live run feeds the plug-in: an audio file played over and over, or silence.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "host/AudioFile.h"

namespace host {

class LoopingInput {
public:
    /// Silence at this rate, until open() names a file.
    explicit LoopingInput(double silenceRate) : m_rate(silenceRate) {}

    /// Refuses what AudioFileReader refuses, and files without a frame to loop.
    bool open(const std::string& path, std::string& error);
    double sampleRate() const { return m_file ? m_file->sampleRate() : m_rate; }
    /// "in.wav (stereo, 48000 Hz), looped" or "silence".
    std::string description() const;
    /// Fills exactly `count` frames of both channels, going back to the file's start as
    /// often as it ends.
    bool fill(float* left, float* right, size_t count, std::string& error);

private:
    std::unique_ptr<AudioFileReader> m_file;
    std::string m_path;
    double m_rate;
};

}  // namespace host
