// Where a render takes its input from: an audio file or the built-in demo signal, both
// read as two channels in blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

class StereoSource {
public:
    virtual ~StereoSource() = default;
    virtual double sampleRate() const = 0;
    virtual int64_t frames() const = 0;
    /// What the source is, for the render report ("demo signal", "in.wav, 2 channels").
    virtual std::string description() const = 0;
    /// Fills up to `count` frames of both channels; answers how many it gave, 0 at the end.
    virtual size_t read(float* left, float* right, size_t count) = 0;
    /// Why the last read gave fewer frames than the source has; empty when it just ended.
    virtual std::string error() const { return ""; }
};

}  // namespace host
