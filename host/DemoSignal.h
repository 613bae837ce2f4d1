// The built-in demo signal: four seconds of plucked-string notes (Karplus-Strong) over a
// kick and a snare, in stereo, generated in code so that a render needs no input file.
// The same sample rate always gives the same samples.
#pragma once

#include <vector>

#include "host/StereoSource.h"

namespace host {

class DemoSignal : public StereoSource {
public:
    static constexpr double kSeconds = 4.0;
    /// Peak level of the dry signal, leaving headroom for the effect's feedback.
    static constexpr float kPeak = 0.5f;

    explicit DemoSignal(double sampleRate);

    double sampleRate() const override { return m_rate; }
    int64_t frames() const override { return int64_t(m_left.size()); }
    std::string description() const override;
    size_t read(float* left, float* right, size_t count) override;

    /// Starts again from the first frame, for the next render of the same signal.
    void rewind() { m_position = 0; }

private:
    double m_rate;
    std::vector<float> m_left, m_right;
    size_t m_position = 0;
};

}  // namespace host
