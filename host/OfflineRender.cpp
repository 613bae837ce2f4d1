#include "host/OfflineRender.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace host {

namespace {
// Hosts bracket a run of processing calls with these; some plug-ins reset state in them.
class ProcessingRun {
public:
    explicit ProcessingRun(const Plugin& plugin) : m_plugin(plugin) {
        plugin.dispatch(effStartProcess);
    }
    ~ProcessingRun() { m_plugin.dispatch(effStopProcess); }
    ProcessingRun(const ProcessingRun&) = delete;
    ProcessingRun& operator=(const ProcessingRun&) = delete;

private:
    const Plugin& m_plugin;
};
}  // namespace

std::optional<RenderResult> RenderOffline(const Plugin& plugin, StereoSource& source,
                                          const RenderOptions& options, AudioFileWriter& output,
                                          std::string& error) {
    const AEffect* effect = plugin.effect();
    if (effect->numOutputs < 1) {
        error = "the plug-in has no outputs";
        return std::nullopt;
    }
    const size_t block = size_t(options.blockSize);
    // The effect gets as many buffers as it declares; a source has two channels to give.
    std::vector<std::vector<float>> in(size_t(std::max(2, effect->numInputs)),
                                       std::vector<float>(block));
    std::vector<std::vector<float>> out(size_t(effect->numOutputs), std::vector<float>(block));
    std::vector<float*> inPointers, outPointers;
    for (auto& b : in) inPointers.push_back(b.data());
    for (auto& b : out) outPointers.push_back(b.data());
    float* const outLeft = out[0].data();
    float* const outRight = out[effect->numOutputs > 1 ? 1 : 0].data();

    RenderResult result;
    const int64_t tailTotal = std::llround(options.tailSeconds * source.sampleRate());
    const ProcessingRun run(plugin);
    for (;;) {
        size_t frames = source.read(in[0].data(), in[1].data(), block);
        if (frames < block && !source.error().empty()) {
            error = source.error();
            return std::nullopt;
        }
        result.inputFrames += int64_t(frames);
        if (frames < block) {
            const size_t silent =
                size_t(std::min<int64_t>(int64_t(block - frames), tailTotal - result.tailFrames));
            for (auto& b : in)
                std::fill(b.begin() + long(frames), b.begin() + long(frames + silent), 0.0f);
            frames += silent;
            result.tailFrames += int64_t(silent);
        }
        if (frames == 0) break;
        // A mono effect hears both channels.
        if (effect->numInputs == 1)
            for (size_t i = 0; i < frames; ++i) in[0][i] = 0.5f * (in[0][i] + in[1][i]);
        for (auto& b : out) std::fill(b.begin(), b.begin() + long(frames), 0.0f);
        plugin.process(inPointers.data(), outPointers.data(), int(frames));
        for (const float* channel : {outLeft, outRight})
            for (size_t i = 0; i < frames; ++i) {
                if (!std::isfinite(channel[i]))
                    ++result.nonFinite;
                else
                    result.peak = std::max(result.peak, std::fabs(channel[i]));
            }
        if (!output.write(outLeft, outRight, frames, error)) return std::nullopt;
    }
    return result;
}

std::string DescribePeak(float peak) {
    char text[64];
    if (peak > 0)
        std::snprintf(text, sizeof text, "%.4f (%.2f dBFS)", double(peak),
                      20.0 * std::log10(double(peak)));
    else
        std::snprintf(text, sizeof text, "0 (silence)");
    return text;
}

std::string DescribeDuration(int64_t frames, double sampleRate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", double(frames) / sampleRate);
    return text;
}

}  // namespace host
