/*
 * Pulls stereo blocks from a source, follows the input with a limited run of silence, passes each
 * block through the effect and hands the output to the writer. One loop serves input and tail: a
 * short read marks the end of the input, and the tail budget then fills the blocks until it is
 * used up. Peak and non-finite counts come from the block buffers after the last block.
 */
#include "host/OfflineRender.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/BlockProcessor.h"

namespace host {

std::optional<RenderResult> RenderOffline(const Plugin& plugin, StereoSource& source,
                                          const RenderOptions& options, AudioFileWriter& output,
                                          std::string& error) {
    const AEffect* effect = plugin.effect();
    if (effect->numOutputs < 1) {
        error = "the plug-in has no outputs";
        return std::nullopt;
    }
    const size_t block = size_t(options.blockSize);
    BlockProcessor buffers(plugin, block);
    float* const inLeft = buffers.inputLeft();
    float* const inRight = buffers.inputRight();

    RenderResult result;
    const int64_t tailTotal = std::llround(options.tailSeconds * source.sampleRate());
    // Its destructor sends effStopProcess on each way out, the error returns included.
    const ProcessingRun run(plugin);
    for (;;) {
        size_t frames = source.read(inLeft, inRight, block);
        // A short read means either the end or a failure; only the source's error text tells them
        // apart.
        if (frames < block && !source.error().empty()) {
            error = source.error();
            return std::nullopt;
        }
        result.inputFrames += int64_t(frames);
        if (frames < block) {
            // With blocks of 512, a last read of 100 frames and a tail of 1000, the silent parts
            // are 412, 512 and 76 frames. After that both the read and the budget give 0, which
            // ends the loop.
            const size_t silent =
                size_t(std::min<int64_t>(int64_t(block - frames), tailTotal - result.tailFrames));
            for (float* b : {inLeft, inRight}) std::fill(b + frames, b + frames + silent, 0.0f);
            frames += silent;
            result.tailFrames += int64_t(silent);
        }
        if (frames == 0) break;
        buffers.process(frames);
        if (!output.write(buffers.outputLeft(), buffers.outputRight(), frames, error))
            return std::nullopt;
    }
    result.peak = buffers.peak();
    result.nonFinite = buffers.nonFinite();
    return result;
}

std::string DescribePeak(float peak) {
    char text[64];
    // The logarithm of 0 is minus infinity, so silence gets its own text.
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
