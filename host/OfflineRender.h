// Runs a source and then a silent tail through an effect, block by block, into an output
// file, as a host's offline export does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/AudioFile.h"
#include "host/PluginLoader.h"
#include "host/StereoSource.h"

namespace host {

struct RenderOptions {
    int blockSize = 512;
    double tailSeconds = 2.0;  // after the input ends, so that echoes ring out
};

struct RenderResult {
    int64_t inputFrames = 0;
    int64_t tailFrames = 0;
    float peak = 0;         // largest magnitude of either output channel
    int64_t nonFinite = 0;  // NaN or infinite output samples, each a fault of the plug-in
};

/// The effect must be started (Plugin::start) at the source's rate with this block size;
/// every block but the last has exactly that many frames.
std::optional<RenderResult> RenderOffline(const Plugin& plugin, StereoSource& source,
                                          const RenderOptions& options, AudioFileWriter& output,
                                          std::string& error);

/// "0.7071 (-3.01 dBFS)".
std::string DescribePeak(float peak);
/// "6.00 s".
std::string DescribeDuration(int64_t frames, double sampleRate);

}  // namespace host
