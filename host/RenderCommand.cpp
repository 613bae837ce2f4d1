/*
 * Pushes a whole input file or a generated signal through a plug-in, commits the result as one
 * output file and prints what was done. The words are parsed and checked first, then input and
 * output are opened, and only then is the plug-in loaded, started and given its settings. A
 * failure on the way returns an exit code before the commit. The option helpers are separate
 * functions so that other commands can accept the same options with the same limits.
 */
#include "host/RenderCommand.h"

#include <iostream>
#include <memory>

#include "host/AudioFile.h"
#include "host/DemoSignal.h"
#include "host/PluginLoader.h"
#include "host/PluginSettings.h"

namespace host {

namespace {

constexpr const char* kUsage =
    "usage: soravel-host render PLUGIN.so [INPUT] -o OUTPUT.wav [options]\n"
    "\n"
    "Renders INPUT (any format libsndfile reads, mono or stereo; a mono file feeds both\n"
    "channels) through the plug-in into OUTPUT.wav, a stereo 32-bit float WAV file that\n"
    "keeps peaks above full scale. Without INPUT the built-in demo signal is rendered:\n"
    "four seconds of plucked notes and drum hits. OUTPUT appears only when complete.\n"
    "\n"
    "  -o, --output FILE          the file to write (required)\n"
    "  --program N|NAME           a program by number (as info lists them) or by name\n"
    "  --set \"Name=value\"         a parameter in its own units or by a value name the\n"
    "                             plug-in shows: \"Feedback=80\", \"Size=Large\" (repeatable)\n"
    "  --set-normalized \"Name=x\"  a parameter at the normalised value 0..1 (repeatable)\n"
    "  --rate HZ                  sample rate: the input's (files are not resampled),\n"
    "                             44100 for the demo signal\n"
    "  --block N                  frames per processing call, announced as the block\n"
    "                             size (default 512)\n"
    "  --tail SECONDS             silence rendered after the input so that echoes ring\n"
    "                             out (default 2)\n"
    "\n"
    "The program is selected first, then the overrides are applied in the order given.\n";

constexpr double kDefaultRate = 44100;

}  // namespace

std::vector<OptionDefinition> ProcessingOptionDefinitions() {
    return {{"rate", 0, true}, {"block", 0, true}, {"tail", 0, true}};
}

// An absent option keeps the default already in RenderOptions, and of a repeated one the last
// counts. The rate is not part of this, because it has to agree with the input; RequestedRate
// reads it.
RenderOptions ProcessingOptions(const CommandLine& line) {
    RenderOptions options;
    if (auto v = line.last("block")) options.blockSize = int(ParseInteger(*v, "--block", 1, 65536));
    if (auto v = line.last("tail")) options.tailSeconds = ParseNumber(*v, "--tail", 0, 3600);
    return options;
}

// Empty means that no rate was asked for, which callers must tell apart from a given one: they
// then take the input file's own rate or 44100.
std::optional<double> RequestedRate(const CommandLine& line) {
    // Whole hertz: that is what a WAV file can say.
    if (auto v = line.last("rate")) return double(ParseInteger(*v, "--rate", 1000, 768000));
    return std::nullopt;
}

int RunRender(const std::vector<std::string>& words) {
    // Declared outside the try block because the code after it still uses them; pluginPath below
    // even refers into line.
    CommandLine line;
    PluginSettings settings;
    RenderOptions options;
    std::optional<double> rate;
    std::string output;
    try {
        std::vector<OptionDefinition> definitions = ProcessingOptionDefinitions();
        definitions.insert(definitions.end(), {{"help", 'h', false},
                                   {"output", 'o', true},
                                   {"program", 0, true},
                                   {"set", 0, true},
                                   {"set-normalized", 0, true}});
        line = CommandLine::Parse(words, definitions);
        // Checked before the other rules, so that --help works without a plug-in or an output.
        if (line.has("help")) {
            std::cout << kUsage;
            return 0;
        }
        if (line.positionals().empty()) throw UsageError("give the plug-in module");
        if (line.positionals().size() > 2)
            throw UsageError("give one plug-in and at most one input");
        // A missing --output and an empty one become the same empty string and get the same
        // message.
        output = line.last("output").value_or("");
        if (output.empty()) throw UsageError("give the output file with -o OUTPUT.wav");
        settings = PluginSettings::FromCommandLine(line);
        options = ProcessingOptions(line);
        rate = RequestedRate(line);
    } catch (const UsageError& e) {
        return ReportUsageError("render", e);
    }
    const std::string& pluginPath = line.positionals()[0];

    std::unique_ptr<StereoSource> source;
    std::string error;
    if (line.positionals().size() == 2) {
        auto file = std::make_unique<AudioFileReader>();
        if (!file->open(line.positionals()[1], error)) return ReportFailure(error);
        // Only an explicit rate can clash: a 48000 Hz file is refused with --rate 44100, but
        // rendered at 48000 with --rate 48000 or with none.
        if (rate && *rate != file->sampleRate())
            return ReportFailure(line.positionals()[1] + " is at " +
                                 std::to_string(int(file->sampleRate())) +
                                 " Hz and soravel-host does not resample: leave out --rate");
        source = std::move(file);
    } else {
        source = std::make_unique<DemoSignal>(rate.value_or(kDefaultRate));
    }

    AudioFileWriter writer;
    // Opened before the plug-in is loaded, so that an unusable output path is reported without
    // running any plug-in code. The rate comes from source, which by now holds the one that
    // applies.
    if (!writer.open(output, int(source->sampleRate()), error)) return ReportFailure(error);

    PluginModule module(pluginPath);
    if (!module.isLoaded()) return ReportFailure(module.error());
    AEffect* effect = module.instantiate();
    if (!effect) return ReportFailure(module.error());
    // Declared after module, so it is destroyed first, while the plug-in's code is still loaded.
    Plugin plugin(effect);
    plugin.start(float(source->sampleRate()), options.blockSize);

    std::optional<PluginSettings::Applied> applied = settings.apply(plugin, error);
    if (!applied) return ReportFailure(error);
    for (const std::string& note : applied->notes)
        std::cerr << "soravel-host: note: " << note << "\n";

    const std::optional<RenderResult> result =
        RenderOffline(plugin, *source, options, writer, error);
    // A failed render returns before the commit, and the rows below are printed only once the
    // commit has succeeded.
    if (!result) return ReportFailure(error);
    if (!writer.commit(error)) return ReportFailure(error);

    const double sampleRate = source->sampleRate();
    PrintRow("plug-in", plugin.effectName() + " (" + plugin.vendor() + "), " + pluginPath);
    PrintRow("input", source->description());
    PrintRow("program", applied->program);
    for (const std::string& p : applied->parameters) PrintRow("set", p);
    PrintRow("processing", std::to_string(int(sampleRate)) + " Hz, blocks of " +
                               std::to_string(options.blockSize) + " frames");
    PrintRow("rendered",
             std::to_string(result->inputFrames + result->tailFrames) + " frames: " +
                 DescribeDuration(result->inputFrames, sampleRate) + " of input and " +
                 DescribeDuration(result->tailFrames, sampleRate) + " of tail");
    PrintRow("peak", DescribePeak(result->peak));
    PrintRow("output", output + " (" + AudioFileWriter::kFormat + ")");
    // Only a warning on the error stream: the file has been committed and the exit code stays 0.
    if (result->nonFinite > 0)
        std::cerr << "soravel-host: warning: " << result->nonFinite
                  << " output samples were not finite (NaN or infinity)\n";
    return 0;
}

}  // namespace host
