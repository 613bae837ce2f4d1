// The buffers of one processing call: as many input and output channels as the effect
// declares, filled and read as a stereo pair, with the output's peak and faults counted
// across calls. Shared by the offline render and the live run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/PluginLoader.h"

namespace host {

class BlockProcessor {
public:
    /// The effect must declare at least one output.
    BlockProcessor(const Plugin& plugin, size_t blockSize);
    BlockProcessor(const BlockProcessor&) = delete;
    BlockProcessor& operator=(const BlockProcessor&) = delete;

    size_t blockSize() const { return m_blockSize; }
    /// Where the next call's input goes, blockSize() frames each.
    float* inputLeft() { return m_in[0].data(); }
    float* inputRight() { return m_in[1].data(); }

    /// Runs the first `frames` frames of the input through the effect (a mono effect hears
    /// both channels mixed); the output is valid until the next call.
    void process(size_t frames);
    const float* outputLeft() const { return m_outLeft; }
    const float* outputRight() const { return m_outRight; }

    float peak() const { return m_peak; }           // largest magnitude of either output channel
    int64_t nonFinite() const { return m_nonFinite; }  // NaN or infinite output samples

private:
    const Plugin& m_plugin;
    size_t m_blockSize;
    std::vector<std::vector<float>> m_in, m_out;
    std::vector<float*> m_inPointers, m_outPointers;
    const float* m_outLeft = nullptr;
    const float* m_outRight = nullptr;
    float m_peak = 0;
    int64_t m_nonFinite = 0;
};

}  // namespace host
