/*
 * Keeps a plug-in processing at real-time pace until a signal or a failure, then shuts it down and
 * checks that none of its threads is left. RunLive parses the words, sets up signal handling
 * before it starts a thread, opens the files, prepares the plug-in, reports its remote-control
 * port and published name, and enters ProcessInRealTime. That loop waits for the clock, fills the
 * input, delivers MIDI, processes and records, one block per turn. The shutdown order is fixed:
 * recording committed, signals released, plug-in destroyed, module unloaded, threads compared.
 */
#include "host/RunCommand.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "adaptor/Preferences.h"
#include "host/AudioFile.h"
#include "host/BlockClock.h"
#include "host/BlockProcessor.h"
#include "host/CommandLine.h"
#include "host/LoopingInput.h"
#include "host/MidiFile.h"
#include "host/MidiPlayback.h"
#include "host/NativeValueSearch.h"
#include "host/OfflineRender.h"
#include "host/PluginLoader.h"
#include "host/PluginSettings.h"
#include "host/PublishedService.h"
#include "host/RenderCommand.h"
#include "host/StopSignals.h"
#include "host/ProcFs.h"

namespace host {

namespace {

constexpr const char* kUsage =
    "usage: soravel-host run PLUGIN.so [INPUT] [options]\n"
    "\n"
    "Keeps one instance of the plug-in running in real time, as a host does during\n"
    "playback, until Ctrl-C or SIGTERM: its OSC remote control and its MIDI scripts work\n"
    "as in a DAW. INPUT (any format libsndfile reads, mono or stereo) is played over and\n"
    "over; without it the plug-in hears silence.\n"
    "\n"
    "  --osc-offset N             sets \"OSC Port Offset\" last, after --program and --set\n"
    "                             (a program brings its own offset, 0 for every factory\n"
    "                             program): the instance listens on the base port + N;\n"
    "                             0 switches remote control off\n"
    "  --midi FILE                a standard MIDI file played to the plug-in once, in time\n"
    "  -o, --output FILE          records what the plug-in put out, as a stereo 32-bit\n"
    "                             float WAV file written when the run stops\n"
    "  --program N|NAME           a program by number (as info lists them) or by name\n"
    "  --set \"Name=value\"         a parameter in its own units or by a value name the\n"
    "                             plug-in shows (repeatable)\n"
    "  --set-normalized \"Name=x\"  a parameter at the normalised value 0..1 (repeatable)\n"
    "  --rate HZ                  sample rate: the input's, 44100 for silence\n"
    "  --block N                  frames per processing call (default 512)\n"
    "\n"
    "The port the instance opened and the name it is published under with DNS-SD are\n"
    "printed before processing starts.\n";

constexpr double kDefaultRate = 44100;
constexpr const char* kOffsetParameter = "OSC Port Offset";
// The offset's range, 0 to 100, over which the host's 0..1 maps to the nearest whole number.
constexpr float kOffsetRange = 100;
constexpr const char* kServiceType = "_osc._udp";
// The server task opens its socket a moment after the offset is set.
constexpr auto kPortWait = std::chrono::seconds(3);
// The longest wait for the published name. Together with kPortWait, start-up can take about 8 s
// before the first block.
constexpr int kServiceWaitMs = 5000;

// What the command line asked for, checked but not yet applied. An empty optional means the option
// was absent, which matters for oscOffset: empty leaves the offset that the program or --set
// brought, while 0 switches remote control off.
struct RunSettings {
    std::string pluginPath;
    PluginSettings plugin;
    std::optional<int> oscOffset;
    std::optional<std::string> midi, output, input;
    std::optional<double> rate;
    int blockSize = 512;
};

// Throws UsageError for a wrong number of names or a value out of range. It opens nothing, so a
// usage mistake is reported before a file or the plug-in is touched.
RunSettings ParseSettings(const CommandLine& line) {
    RunSettings s;
    if (line.positionals().empty()) throw UsageError("give the plug-in module");
    if (line.positionals().size() > 2) throw UsageError("give one plug-in and at most one input");
    s.pluginPath = line.positionals()[0];
    if (line.positionals().size() == 2) s.input = line.positionals()[1];
    s.plugin = PluginSettings::FromCommandLine(line);
    if (auto v = line.last("osc-offset"))
        s.oscOffset = int(ParseInteger(*v, "--osc-offset", 0, 100));
    if (auto v = line.last("block")) s.blockSize = int(ParseInteger(*v, "--block", 1, 65536));
    s.rate = RequestedRate(line);
    s.midi = line.last("midi");
    s.output = line.last("output");
    if (s.output && s.output->empty()) throw UsageError("--output needs a file name");
    return s;
}

/// Whether the plug-in opened a socket that receives on the port, waited for a little.
bool PortOpens(int port) {
    const auto deadline = std::chrono::steady_clock::now() + kPortWait;
    for (;;) {
        // Looked up before the deadline is tested, so the port is checked at least once and again
        // after the last sleep. That makes at most about 300 looks, 10 ms apart, and no delay when
        // the socket is already there.
        if (procfs::OwnReceivingUdpPorts().count(port)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

/// Sets the offset (when asked for) and reports where remote control listens.
bool ApplyAndReportRemoteControl(const Plugin& plugin, const std::optional<int>& offset,
                                 std::string& error) {
    // A false answer means that an offset was asked for and could not be set, which ends the
    // command. A port that does not open or a service that is not published is only reported and
    // still answers true, so the audio runs without them.
    std::string why;
    const std::optional<int> index = ResolveParameter(plugin, kOffsetParameter, why);
    if (!index) {
        if (!offset) return true;  // a plug-in without remote control
        error = "--osc-offset: the plug-in has no \"" + std::string(kOffsetParameter) +
                "\" parameter";
        return false;
    }
    if (offset) {
        // One write, not a search: every write of the offset makes the plug-in reopen its
        // socket and publish it anew.
        plugin.setParameter(*index, float(*offset) / kOffsetRange);
        // Reads the display back to confirm the write: --osc-offset 7 was written as 0.07 and must
        // show as 7. A display without a leading number counts as 0, so it is accepted for offset
        // 0 and refused for the others.
        const std::optional<NumberPrefix> shown = LeadingNumber(plugin.parameterDisplay(*index));
        if (int(shown ? shown->value : 0) != *offset) {
            error = "--osc-offset " + std::to_string(*offset) + ": the plug-in shows \"" +
                    plugin.parameterDisplay(*index) + "\" instead";
            return false;
        }
    }
    // Read whether or not --osc-offset was given, so an offset that came from the program or --set
    // is reported in the same way.
    const std::string shown = plugin.parameterDisplay(*index);
    const std::optional<NumberPrefix> number = LeadingNumber(shown);
    if (!number || number->value == 0) {
        PrintRow("osc", "off (" + std::string(kOffsetParameter) + " is " + shown +
                            "; --osc-offset N turns remote control on)");
        return true;
    }
    // The plug-in's rule, with the base port from the preferences it reads. Several writes
    // of the offset (a program, --set) may have opened other ports on the way; only this
    // one stays.
    const int port = GetPrefOSCBasePort() + int(number->value);
    // With a base port of 9000 and an offset of 7 the wait is for 9007. Only sockets held by this
    // process count, so another program on that port is not mistaken for the plug-in.
    if (!PortOpens(port)) {
        PrintRow("osc", "port " + std::to_string(port) + " did not open within " +
                            std::to_string(kPortWait.count()) +
                            " s (the plug-in's messages may say why)");
        return true;
    }
    PrintRow("osc", "port " + std::to_string(port) + " (offset " + shown + ")");
    // This blocks for up to kServiceWaitMs, which costs no audio because processing has not
    // started.
    const PublishedService service = FindPublishedService(kServiceType, port, kServiceWaitMs);
    PrintRow("service",
             service.name ? "\"" + *service.name + "\" (" + kServiceType + ")" : service.why);
    return true;
}

// The length is turned into whole frames for DescribeDuration: 2.5 s at 44100 Hz are 110250.
void ReportMidiFile(const std::string& path, const MidiFileContents& file, int rate) {
    std::string text = path + ": " + std::to_string(file.messages.size()) + " messages, " +
                       DescribeDuration(std::llround(file.lengthSeconds * rate), rate) +
                       ", played once";
    if (file.skipped > 0)
        text += " (" + std::to_string(file.skipped) +
                " system or system-exclusive messages left out)";
    PrintRow("midi", text);
    for (const std::string& warning : file.warnings)
        std::cerr << "soravel-host: note: " << path << ": " << warning << "\n";
}

// How the loop ended: a stop signal fills stoppedBy, an error fills failure. In both cases frames
// counts the completed blocks only.
struct RunResult {
    int64_t frames = 0;
    std::string stoppedBy;  // the signal, when it ended that way
    std::string failure;
};

// Returns only on a stop signal or a failure: the input repeats, and the end of the MIDI file does
// not stop the run. midi and recorder may be null, which skips their step.
RunResult ProcessInRealTime(const Plugin& plugin, LoopingInput& input, MidiPlayback* midi,
                            AudioFileWriter* recorder, BlockProcessor& buffers, BlockClock& clock,
                            StopSignals& stop) {
    RunResult result;
    const size_t block = buffers.blockSize();
    // Spans the whole loop and ends on each return, before the caller commits the recording and
    // destroys the plug-in.
    const ProcessingRun run(plugin);
    for (;;) {
        // The wait takes the signal descriptor too, so a stop can end it early. This is the only
        // place where the loop looks for a stop, so a block that has begun is processed and
        // recorded first.
        const BlockClock::Wake wake = clock.waitForNextBlock(stop.fd());
        if (wake == BlockClock::Wake::Stop) {
            result.stoppedBy = stop.take();
            return result;
        }
        if (wake == BlockClock::Wake::Failed) {
            result.failure = "the real-time clock failed";
            return result;
        }
        if (!input.fill(buffers.inputLeft(), buffers.inputRight(), block, result.failure))
            return result;
        // The position passed is that of the block's first frame: with blocks of 512 the third
        // turn passes 1024. The events have to reach the plug-in before the block they belong to
        // is processed; a null answer sends nothing.
        if (midi)
            if (VstEvents* events = midi->eventsFor(result.frames, int(block)))
                plugin.dispatch(effProcessEvents, 0, 0, events);
        buffers.process(block);
        if (recorder &&
            !recorder->write(buffers.outputLeft(), buffers.outputRight(), block, result.failure))
            return result;
        // Advanced last, so that a block that could not be filled or recorded is not counted.
        result.frames += int64_t(block);
    }
}

}  // namespace

int RunLive(const std::vector<std::string>& words) {
    RunSettings settings;
    try {
        const CommandLine line = CommandLine::Parse(
            words, {{"help", 'h', false},
                    {"osc-offset", 0, true},
                    {"midi", 0, true},
                    {"output", 'o', true},
                    {"program", 0, true},
                    {"set", 0, true},
                    {"set-normalized", 0, true},
                    {"rate", 0, true},
                    {"block", 0, true}});
        if (line.has("help")) {
            std::cout << kUsage;
            return 0;
        }
        settings = ParseSettings(line);
    } catch (const UsageError& e) {
        return ReportUsageError("run", e);
    }

    // Before anything starts a thread, so that every thread of the plug-in leaves the stop
    // signals to the processing loop.
    StopSignals stop;
    if (!stop.ok()) return ReportFailure(stop.error());

    // The files are checked before the plug-in is loaded.
    std::string error;
    std::optional<MidiFileContents> midiFile;
    if (settings.midi) {
        midiFile = ReadMidiFile(*settings.midi, error);
        if (!midiFile) return ReportFailure(error);
    }
    // Begins with the requested rate, or 44100, for silence. Once a file is open, sampleRate is
    // the file's, and a differing --rate is refused.
    LoopingInput input(settings.rate.value_or(kDefaultRate));
    if (settings.input) {
        if (!input.open(*settings.input, error)) return ReportFailure(error);
        if (settings.rate && *settings.rate != input.sampleRate())
            return ReportFailure(*settings.input + " is at " +
                                 std::to_string(int(input.sampleRate())) +
                                 " Hz and soravel-host does not resample: leave out --rate");
    }
    // From here on the one rate for the recorder, the plug-in, the MIDI timing and the clock. If
    // they differed, pitch and timing would no longer agree.
    const int rate = int(input.sampleRate());
    std::optional<AudioFileWriter> recorder;
    if (settings.output) {
        recorder.emplace();
        if (!recorder->open(*settings.output, rate, error)) return ReportFailure(error);
    }
    // The plug-in's and its scripts' messages appear as they happen, also in a pipe or a log.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A sanitizer's runtime starts threads of its own with the first thread a process makes:
    // start them now, so that only the plug-in's threads are new after it has gone.
    std::thread([] {}).join();
    const std::map<int, std::string> threadsBefore = procfs::Threads();

    // Held by pointers so that plug-in and module can be destroyed before the function ends, which
    // the thread check needs. On an early return the plug-in, declared later, still goes before
    // its module.
    auto module = std::make_unique<PluginModule>(settings.pluginPath);
    if (!module->isLoaded()) return ReportFailure(module->error());
    AEffect* effect = module->instantiate();
    if (!effect) return ReportFailure(module->error());
    auto plugin = std::make_unique<Plugin>(effect);
    if (effect->numOutputs < 1) return ReportFailure("the plug-in has no outputs");
    plugin->start(float(rate), settings.blockSize);

    const std::optional<PluginSettings::Applied> applied = settings.plugin.apply(*plugin, error);
    if (!applied) return ReportFailure(error);
    for (const std::string& note : applied->notes)
        std::cerr << "soravel-host: note: " << note << "\n";
    PrintRow("plug-in", plugin->effectName() + " (" + plugin->vendor() + "), " +
                            settings.pluginPath);
    PrintRow("input", input.description());
    PrintRow("program", applied->program);
    for (const std::string& p : applied->parameters) PrintRow("set", p);
    PrintRow("processing", std::to_string(rate) + " Hz, blocks of " +
                               std::to_string(settings.blockSize) + " frames, in real time");
    std::optional<MidiPlayback> playback;
    if (midiFile) {
        playback.emplace(*midiFile, rate);
        ReportMidiFile(*settings.midi, *midiFile, rate);
    }
    // Comes after the settings were applied, so that --osc-offset has the last word over --program
    // and --set.
    if (!ApplyAndReportRemoteControl(*plugin, settings.oscOffset, error))
        return ReportFailure(error);
    if (recorder)
        PrintRow("output", *settings.output + " (" + AudioFileWriter::kFormat +
                               "), written when the run stops");
    std::cout << "Running; Ctrl-C or SIGTERM stops." << std::endl;

    // Buffers and clock must use the block size given to plugin->start: 512 frames at 44100 Hz
    // mean a wake-up about every 11.6 ms. The clock is created only after the slow start-up steps
    // above.
    BlockProcessor buffers(*plugin, size_t(settings.blockSize));
    BlockClock clock(settings.blockSize, rate);
    if (!clock.ok()) return ReportFailure("the kernel gave no timer for the real-time pace");
    const RunResult result =
        ProcessInRealTime(*plugin, input, playback ? &*playback : nullptr,
                          recorder ? &*recorder : nullptr, buffers, clock, stop);
    if (!result.stoppedBy.empty())
        std::cout << "Stopping (" << result.stoppedBy << ")." << std::endl;

    // What was recorded is kept whatever ended the run.
    std::string recordError;
    // Also true without a recorder, so only a failed commit counts as an error. That error is held
    // back until the end, so the plug-in is still shut down in order.
    const bool recorded = !recorder || recorder->commit(recordError);
    PrintRow("ran", std::to_string(result.frames) + " frames (" +
                        DescribeDuration(result.frames, rate) + "), " +
                        std::to_string(clock.lateBlocks()) + " blocks late");
    PrintRow("peak", DescribePeak(buffers.peak()));
    if (recorder && recorded)
        PrintRow("output", *settings.output + " (" + AudioFileWriter::kFormat + ")");
    std::cout << std::flush;
    if (buffers.nonFinite() > 0)
        std::cerr << "soravel-host: warning: " << buffers.nonFinite()
                  << " output samples were not finite (NaN or infinity)\n";

    // A further Ctrl-C while the plug-in shuts down ends the process at once.
    stop.release();
    // The plug-in goes first because closing it still runs the module's code. The threads are
    // compared only after the unload, so one that outlives its code shows up.
    plugin.reset();
    module.reset();
    const std::string left = procfs::Added(threadsBefore, procfs::Threads());
    if (!left.empty())
        return ReportFailure("threads of the plug-in still run after it was unloaded: " + left);
    // A processing failure takes precedence over a failed recording, as only one is returned. A
    // run ended by a signal with neither gives 0.
    if (!result.failure.empty()) return ReportFailure(result.failure);
    if (!recorded) return ReportFailure(recordError);
    return 0;
}

}  // namespace host
