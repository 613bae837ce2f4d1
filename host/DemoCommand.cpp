/*
 * Renders a generated signal through a choice of plug-in programs, one WAV file each, and writes
 * the unprocessed signal beside them. RunDemo() first settles the options, where a mistake gives
 * exit code 2, then resolves programs and their names on a probe instance, makes the folder,
 * writes the dry file and renders each program in turn. Later failures return 1 at once; files
 * already committed stay, while the one in progress is removed by its writer's destructor. One
 * DemoSignal serves all passes, so it must be rewound between them.
 */
#include "host/DemoCommand.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>

#include "host/AudioFile.h"
#include "host/CommandLine.h"
#include "host/DemoSignal.h"
#include "host/OfflineRender.h"
#include "host/PluginLoader.h"
#include "host/PluginSettings.h"
#include "host/RenderCommand.h"

namespace host {

namespace {

constexpr const char* kUsage =
    "usage: soravel-host demo OUTDIR [--plugin PATH] [options]\n"
    "\n"
    "Renders the built-in demo signal (four seconds of plucked notes and drum hits)\n"
    "through several factory programs of the plug-in into OUTDIR/<program>.wav, stereo\n"
    "32-bit float WAV files, and writes the dry signal to OUTDIR/demo-input.wav. Each\n"
    "program is rendered by a fresh instance of the plug-in.\n"
    "\n"
    "  --plugin PATH      the plug-in module (default: the SORAVEL_PLUGIN environment\n"
    "                     variable)\n"
    "  --program N|NAME   render this program instead of the standard selection\n"
    "                     (repeatable)\n"
    "  --all              render every program\n"
    "  --rate HZ          sample rate (default 44100)\n"
    "  --block N          frames per processing call (default 512)\n"
    "  --tail SECONDS     silence rendered after the signal (default 2)\n";

// One program of each kind: plain, feedback, pitch modulation, stereo, filtered, saturated.
constexpr const char* kStandardPrograms[] = {"Defaults",     "With Feedback", "Vibrato",
                                             "Stereo Delay", "Murky Swirl",   "Hard Crush"};

// Serves as the dry file's name and as the first entry in the set of taken names, so no program's
// plain file name can replace the dry signal.
constexpr const char* kDryName = "demo-input";

void Row(const char* label, const std::string& value) {
    std::cout << "  " << label;
    for (size_t n = std::char_traits<char>::length(label); n < 9; ++n) std::cout << ' ';
    std::cout << value << "\n";
}

// Gives program indexes in the order they will be rendered: all of them, the ones typed, or the
// standard selection. One choice that cannot be resolved fails the whole call, with the reason
// left in `error` by ResolveProgram().
std::optional<std::vector<int>> ChoosePrograms(const Plugin& plugin, const CommandLine& line,
                                               std::string& error) {
    std::vector<int> chosen;
    if (line.has("all")) {
        for (int i = 0; i < plugin.effect()->numPrograms; ++i) chosen.push_back(i);
        return chosen;
    }
    std::vector<std::string> definitions;
    for (const CommandLine::Option& o : line.options())
        if (o.name == "program") definitions.push_back(o.value);
    if (definitions.empty()) definitions.assign(std::begin(kStandardPrograms), std::end(kStandardPrograms));
    for (const std::string& choice : definitions) {
        const std::optional<int> index = ResolveProgram(plugin, choice, error);
        if (!index) return std::nullopt;
        chosen.push_back(*index);
    }
    return chosen;
}

/// The file for a program, never one already written by this run.
std::string UniqueFile(const std::filesystem::path& folder, const std::string& programName,
                       int index, std::set<std::string>& taken) {
    // Different programs can end up with the same stem. If 4 and 9 are both called "Init", they
    // become Init.wav and Init-9.wav; a program 3 called "demo input" becomes demo-input-3.wav
    // because the dry file holds that name. A name with no usable characters falls back to its
    // number, as in program-7.
    std::string stem = SafeFileName(programName);
    if (stem.empty()) stem = "program-" + std::to_string(index);
    if (taken.count(stem)) stem += "-" + std::to_string(index);
    taken.insert(stem);
    return (folder / (stem + ".wav")).string();
}

// Reads until the signal gives zero frames, then rewinds it for the renders that follow. An early
// return leaves the writer uncommitted, so its destructor deletes the partial file.
bool WriteDry(DemoSignal& signal, const std::string& path, std::string& error) {
    AudioFileWriter writer;
    if (!writer.open(path, int(signal.sampleRate()), error)) return false;
    std::vector<float> left(4096), right(4096);
    while (size_t n = signal.read(left.data(), right.data(), left.size()))
        if (!writer.write(left.data(), right.data(), n, error)) return false;
    signal.rewind();
    return writer.commit(error);
}

}  // namespace

// Builds the name left to right: a separator is added only after a kept character and never twice
// in a row, and a dot only once something precedes it. So "../Big  Hall!" becomes "Big-Hall": the
// leading dots and slash vanish, the two spaces make one '-', and the one left by '!' is trimmed
// at the end.
std::string SafeFileName(const std::string& name) {
    std::string safe;
    // unsigned char matters here, as isalnum is undefined for negative values, which bytes above
    // 127 would be where char is signed.
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '_' || (c == '.' && !safe.empty()))
            safe += char(c);
        else if (!safe.empty() && safe.back() != '-')
            safe += '-';
    }
    while (!safe.empty() && (safe.back() == '-' || safe.back() == '.')) safe.pop_back();
    return safe;
}

int RunDemo(const std::vector<std::string>& words) {
    CommandLine line;
    RenderOptions options;
    double rate = 44100;
    std::string pluginPath;
    try {
        std::vector<OptionDefinition> definitions = ProcessingOptionDefinitions();
        definitions.insert(
            definitions.end(),
            {{"help", 'h', false}, {"plugin", 0, true}, {"program", 0, true}, {"all", 0, false}});
        line = CommandLine::Parse(words, definitions);
        // Looked at before the other checks, so --help works without a folder or a plug-in.
        if (line.has("help")) {
            std::cout << kUsage;
            return 0;
        }
        if (line.positionals().size() != 1) throw UsageError("give one output folder");
        const char* fromEnvironment = std::getenv("SORAVEL_PLUGIN");
        // The option wins over the environment variable, even when empty: "--plugin=" is refused
        // below although SORAVEL_PLUGIN is set.
        pluginPath = line.last("plugin").value_or(fromEnvironment ? fromEnvironment : "");
        if (pluginPath.empty())
            throw UsageError("give the plug-in with --plugin PATH or in SORAVEL_PLUGIN");
        if (line.has("all") && line.has("program"))
            throw UsageError("--all and --program exclude each other");
        options = ProcessingOptions(line);
        rate = RequestedRate(line).value_or(rate);
    } catch (const UsageError& e) {
        return ReportUsageError("demo", e);
    }

    // Declared ahead of every Plugin made from it, so it is destroyed after them.
    PluginModule module(pluginPath);
    if (!module.isLoaded()) return ReportFailure(module.error());
    std::string error;
    std::vector<int> programs;
    std::vector<std::string> names;
    {
        // This instance only answers questions about programs and names. Its scope ends before any
        // rendering, and what the renders need is copied into `programs` and `names`, which run in
        // parallel: names[i] belongs to programs[i].
        AEffect* effect = module.instantiate();
        if (!effect) return ReportFailure(module.error());
        Plugin probe(effect);
        probe.dispatch(effOpen);
        const std::optional<std::vector<int>> chosen = ChoosePrograms(probe, line, error);
        if (!chosen) return ReportFailure(error);
        programs = *chosen;
        for (int p : programs) names.push_back(probe.programNameIndexed(p));
        Row("plug-in", probe.effectName() + " (" + probe.vendor() + "), " + pluginPath);
    }

    // Made only once the programs are known, so that a mistyped name leaves nothing behind.
    namespace fs = std::filesystem;
    const fs::path folder(line.positionals()[0]);
    std::error_code ec;
    // A folder that already exists is no error, so a second run into it replaces files of the same
    // names.
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder))
        return ReportFailure("cannot make the folder " + folder.string() + ": " +
                             (ec ? ec.message() : "a file of that name is in the way"));

    DemoSignal signal(rate);
    Row("signal", signal.description() + ", " + std::to_string(int(rate)) + " Hz");
    // The tail is turned into whole frames for the description: 2 s at 44100 Hz is 88200.
    Row("render", "blocks of " + std::to_string(options.blockSize) + " frames, " +
                      DescribeDuration(std::llround(options.tailSeconds * rate), rate) +
                      " of tail");
    std::set<std::string> taken{kDryName};
    const std::string dryPath = (folder / (std::string(kDryName) + ".wav")).string();
    if (!WriteDry(signal, dryPath, error)) return ReportFailure(error);
    Row("wrote", dryPath + "  (the dry signal)");

    for (size_t i = 0; i < programs.size(); ++i) {
        const std::string path = UniqueFile(folder, names[i], programs[i], taken);
        AudioFileWriter writer;
        // Opened before the plug-in is created, so an unwritable path is reported without the cost
        // of a render.
        if (!writer.open(path, int(rate), error)) return ReportFailure(error);
        // A fresh instance per program: no echo of the previous render rings into the next.
        AEffect* effect = module.instantiate();
        if (!effect) return ReportFailure(module.error());
        Plugin plugin(effect);
        plugin.start(float(rate), options.blockSize);
        plugin.setProgram(programs[i]);
        signal.rewind();
        const std::optional<RenderResult> result =
            RenderOffline(plugin, signal, options, writer, error);
        if (!result) return ReportFailure(error);
        // The row below is printed only after this succeeds, so each "wrote" line names a file
        // that is complete at its final path.
        if (!writer.commit(error)) return ReportFailure(error);
        Row("wrote", path + "  program " + std::to_string(programs[i]) + " \"" + names[i] + "\", " +
                         DescribeDuration(result->inputFrames + result->tailFrames, rate) +
                         ", peak " + DescribePeak(result->peak));
        // Only a warning on the error stream: the file is kept, the remaining programs still run,
        // and the exit code stays 0.
        if (result->nonFinite > 0)
            std::cerr << "soravel-host: warning: " << path << ": " << result->nonFinite
                      << " output samples were not finite (NaN or infinity)\n";
    }
    return 0;
}

}  // namespace host
