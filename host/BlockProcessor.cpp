/*
 * Owns the sample buffers for an effect's calls and measures what comes out. The pointer lists are
 * built once and stay valid because the buffers are never resized.
 */
#include "host/BlockProcessor.h"

#include <algorithm>
#include <cmath>

namespace host {

BlockProcessor::BlockProcessor(const Plugin& plugin, size_t blockSize)
    : m_plugin(plugin), m_blockSize(blockSize) {
    const AEffect* effect = plugin.effect();
    // The effect gets as many buffers as it declares; a source has two channels to give.
    m_in.assign(size_t(std::max(2, effect->numInputs)), std::vector<float>(blockSize));
    // With a single output, left and right both point to that buffer.
    m_out.assign(size_t(std::max(1, effect->numOutputs)), std::vector<float>(blockSize));
    for (auto& b : m_in) m_inPointers.push_back(b.data());
    for (auto& b : m_out) m_outPointers.push_back(b.data());
    m_outLeft = m_out[0].data();
    m_outRight = m_out[m_out.size() > 1 ? 1 : 0].data();
}

// `frames` must not exceed blockSize(). Outputs are cleared first so no sample from an earlier
// call survives where the effect writes nothing.
void BlockProcessor::process(size_t frames) {
    if (m_plugin.effect()->numInputs == 1)
        for (size_t i = 0; i < frames; ++i) m_in[0][i] = 0.5f * (m_in[0][i] + m_in[1][i]);
    for (auto& b : m_out) std::fill(b.begin(), b.begin() + long(frames), 0.0f);
    m_plugin.process(m_inPointers.data(), m_outPointers.data(), int(frames));
    for (const float* channel : {m_outLeft, m_outRight})
        for (size_t i = 0; i < frames; ++i) {
            // Kept out of the peak, where an infinity would stick for good.
            if (!std::isfinite(channel[i]))
                ++m_nonFinite;
            else
                m_peak = std::max(m_peak, std::fabs(channel[i]));
        }
}

}  // namespace host
