#include "host/RunCommand.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <optional>
#include <thread>

#include "adaptor/Preferences.h"
#include "host/AudioFile.h"
#include "host/CommandLine.h"
#include "host/LiveSession.h"
#include "host/MidiFile.h"
#include "host/MidiPlayback.h"
#include "host/NativeValueSearch.h"
#include "host/OfflineRender.h"
#include "host/PluginLoader.h"
#include "host/PublishedService.h"
#include "host/StopSignals.h"
#include "host/ProcFs.h"

namespace host {

namespace {

constexpr const char* kUsageHead =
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
    "                             float WAV file written when the run stops\n";
constexpr const char* kUsageTail =
    "\n"
    "The port the instance opened and the name it is published under with DNS-SD are\n"
    "printed before processing starts.\n";

constexpr const char* kOffsetParameter = "OSC Port Offset";
// The offset's range, 0 to 100, over which the host's 0..1 maps to the nearest whole number.
constexpr float kOffsetRange = 100;
constexpr const char* kServiceType = "_osc._udp";
// The server task opens its socket a moment after the offset is set.
constexpr auto kPortWait = std::chrono::seconds(3);
// The longest wait for the published name. Together with kPortWait, start-up can take about 8 s
// before the first block.
constexpr int kServiceWaitMs = 5000;

struct RunSettings {
    LiveSettings live;
    std::optional<int> oscOffset;
    std::optional<std::string> midi, output;
};

RunSettings ParseSettings(const CommandLine& line) {
    RunSettings s;
    s.live = LiveSettings::FromCommandLine(line);
    if (auto v = line.last("osc-offset"))
        s.oscOffset = int(ParseInteger(*v, "--osc-offset", 0, 100));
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

}  // namespace

int RunLive(const std::vector<std::string>& words) {
    RunSettings settings;
    try {
        std::vector<OptionDefinition> options = LiveSettings::Options();
        options.insert(options.end(), {{"help", 'h', false},
                                       {"osc-offset", 0, true},
                                       {"midi", 0, true},
                                       {"output", 'o', true}});
        const CommandLine line = CommandLine::Parse(words, options);
        if (line.has("help")) {
            std::cout << kUsageHead << LiveSettings::Usage() << kUsageTail;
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
    LiveSession session(settings.live);
    if (!session.openInput(error)) return ReportFailure(error);
    const int rate = session.rate();
    std::optional<AudioFileWriter> recorder;
    if (settings.output) {
        recorder.emplace();
        if (!recorder->open(*settings.output, rate, error)) return ReportFailure(error);
    }
    if (!session.load(error)) return ReportFailure(error);
    std::optional<MidiPlayback> playback;
    if (midiFile) {
        playback.emplace(*midiFile, rate);
        ReportMidiFile(*settings.midi, *midiFile, rate);
    }
    if (!ApplyAndReportRemoteControl(session.plugin(), settings.oscOffset, error))
        return ReportFailure(error);
    if (recorder)
        PrintRow("output", *settings.output + " (" + AudioFileWriter::kFormat +
                               "), written when the run stops");
    std::cout << "Running; Ctrl-C or SIGTERM stops." << std::endl;

    const LiveResult result = session.process(stop.fd(), playback ? &*playback : nullptr,
                                              recorder ? &*recorder : nullptr);
    if (result.stopped) std::cout << "Stopping (" << stop.take() << ")." << std::endl;

    // What was recorded is kept whatever ended the run.
    std::string recordError;
    const bool recorded = !recorder || recorder->commit(recordError);
    session.printSummary(result);
    if (recorder && recorded)
        PrintRow("output", *settings.output + " (" + AudioFileWriter::kFormat + ")");
    std::cout << std::flush;

    // A further Ctrl-C while the plug-in shuts down ends the process at once.
    stop.release();
    if (!session.unload(error)) return ReportFailure(error);
    if (!result.failure.empty()) return ReportFailure(result.failure);
    if (!recorded) return ReportFailure(recordError);
    return 0;
}

}  // namespace host
