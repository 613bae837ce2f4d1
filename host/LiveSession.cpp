/*
 * Runs one plug-in instance against the real-time clock, from parsed options to the check for
 * leftover threads. The calls build on each other: openInput settles the rate, load creates the
 * module, plug-in, buffers and clock at that rate, process moves audio through them block by
 * block, printSummary reads their counters, and unload takes them down. Failures come back as text
 * in an error string or in the result, except for command line mistakes, which are thrown as
 * UsageError.
 */
#include "host/LiveSession.h"

#include <cstdio>
#include <iostream>
#include <thread>

#include "host/OfflineRender.h"
#include "host/ProcFs.h"
#include "host/RenderCommand.h"

namespace host {

constexpr double kDefaultRate = 44100;

std::vector<OptionDefinition> LiveSettings::Options() {
    return {{"program", 0, true},
            {"set", 0, true},
            {"set-normalized", 0, true},
            {"rate", 0, true},
            {"block", 0, true}};
}

LiveSettings LiveSettings::FromCommandLine(const CommandLine& line) {
    LiveSettings s;
    if (line.positionals().empty()) throw UsageError("give the plug-in module");
    if (line.positionals().size() > 2) throw UsageError("give one plug-in and at most one input");
    s.pluginPath = line.positionals()[0];
    if (line.positionals().size() == 2) s.input = line.positionals()[1];
    // The program and parameter options are only collected here; they are applied in load(), once
    // there is a plug-in to ask.
    s.plugin = PluginSettings::FromCommandLine(line);
    if (auto v = line.last("block")) s.blockSize = int(ParseInteger(*v, "--block", 1, 65536));
    s.rate = RequestedRate(line);
    return s;
}

const char* LiveSettings::Usage() {
    return "  --program N|NAME           a program by number (as info lists them) or by name\n"
           "  --set \"Name=value\"         a parameter in its own units or by a value name the\n"
           "                             plug-in shows (repeatable)\n"
           "  --set-normalized \"Name=x\"  a parameter at the normalised value 0..1 (repeatable)\n"
           "  --rate HZ                  sample rate: the input's, 44100 for silence\n"
           "  --block N                  frames per processing call (default 512)\n";
}

// The requested rate, or the default, serves as the silence rate. Once a file is open, rate()
// reports the file's own rate instead.
LiveSession::LiveSession(LiveSettings settings)
    : m_settings(std::move(settings)), m_input(m_settings.rate.value_or(kDefaultRate)) {}

// Members go in reverse order of declaration, so after a load that failed halfway the plug-in is
// still released before the module that holds its code.
LiveSession::~LiveSession() = default;

bool LiveSession::openInput(std::string& error) {
    if (!m_settings.input) return true;
    if (!m_input.open(*m_settings.input, error)) return false;
    // With a file, --rate can only confirm its rate: 44100 passes for a 44100 Hz file, while 48000
    // is refused.
    if (m_settings.rate && *m_settings.rate != m_input.sampleRate()) {
        error = *m_settings.input + " is at " + std::to_string(int(m_input.sampleRate())) +
                " Hz and soravel-host does not resample: leave out --rate";
        return false;
    }
    return true;
}

bool LiveSession::load(std::string& error) {
    // The plug-in's and its scripts' messages appear as they happen, also in a pipe or a log.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A sanitizer's runtime starts threads of its own with the first thread a process makes:
    // start them now, so that only the plug-in's threads are new after it has gone.
    std::thread([] {}).join();
    // Taken before the module is loaded, because loading it can already start threads. unload()
    // compares against this list.
    m_threadsBefore = procfs::Threads();

    m_module = std::make_unique<PluginModule>(m_settings.pluginPath);
    if (!m_module->isLoaded()) {
        error = m_module->error();
        return false;
    }
    AEffect* effect = m_module->instantiate();
    if (!effect) {
        error = m_module->error();
        return false;
    }
    m_plugin = std::make_unique<Plugin>(effect);
    if (effect->numOutputs < 1) {
        error = "the plug-in has no outputs";
        return false;
    }
    m_plugin->start(float(rate()), m_settings.blockSize);

    // Settings go to a plug-in that has already been started, and before its first block, so the
    // whole run is heard with them.
    const std::optional<PluginSettings::Applied> applied =
        m_settings.plugin.apply(*m_plugin, error);
    if (!applied) return false;
    for (const std::string& note : applied->notes)
        std::cerr << "soravel-host: note: " << note << "\n";
    PrintRow("plug-in",
             m_plugin->effectName() + " (" + m_plugin->vendor() + "), " + m_settings.pluginPath);
    PrintRow("input", m_input.description());
    PrintRow("program", applied->program);
    for (const std::string& p : applied->parameters) PrintRow("set", p);
    PrintRow("processing", std::to_string(rate()) + " Hz, blocks of " +
                               std::to_string(m_settings.blockSize) + " frames, in real time");

    m_buffers = std::make_unique<BlockProcessor>(*m_plugin, size_t(m_settings.blockSize));
    // Sets the pace: 512 frames at 44100 Hz make a block due about every 11.6 ms.
    m_clock = std::make_unique<BlockClock>(m_settings.blockSize, rate());
    if (!m_clock->ok()) {
        error = "the kernel gave no timer for the real-time pace";
        return false;
    }
    return true;
}

LiveResult LiveSession::process(int stopFd, MidiPlayback* midi, AudioFileWriter* recorder) {
    LiveResult result;
    const size_t block = m_buffers->blockSize();
    // Lives until the function returns, so every way out of the loop below also ends the
    // processing run.
    const ProcessingRun run(*m_plugin);
    for (;;) {
        // Waiting comes first in each round, so a stop takes effect between blocks and no block is
        // left half done.
        const BlockClock::Wake wake = m_clock->waitForNextBlock(stopFd);
        if (wake == BlockClock::Wake::Stop) {
            result.stopped = true;
            return result;
        }
        if (wake == BlockClock::Wake::Failed) {
            result.failure = "the real-time clock failed";
            return result;
        }
        if (!m_input.fill(m_buffers->inputLeft(), m_buffers->inputRight(), block, result.failure))
            return result;
        // The frame count doubles as the song position, which therefore starts at 0 with each
        // call. With 1024 frames done and blocks of 512, a message due at frame 1100 is sent now
        // with offset 76. The list has to reach the plug-in before process() and is only valid
        // until the next eventsFor().
        if (midi)
            if (VstEvents* events = midi->eventsFor(result.frames, int(block)))
                m_plugin->dispatch(effProcessEvents, 0, 0, events);
        m_buffers->process(block);
        if (recorder && !recorder->write(m_buffers->outputLeft(), m_buffers->outputRight(), block,
                                         result.failure))
            return result;
        // Counted only after the recorder has taken the block, so a block whose write failed is
        // not in the total.
        result.frames += int64_t(block);
    }
}

// Reads the clock and the buffers, so it needs a successful load() and has to come before
// unload().
void LiveSession::printSummary(const LiveResult& result) const {
    PrintRow("ran", std::to_string(result.frames) + " frames (" +
                        DescribeDuration(result.frames, rate()) + "), " +
                        std::to_string(m_clock->lateBlocks()) + " blocks late");
    PrintRow("peak", DescribePeak(m_buffers->peak()));
    std::cout << std::flush;
    if (m_buffers->nonFinite() > 0)
        std::cerr << "soravel-host: warning: " << m_buffers->nonFinite()
                  << " output samples were not finite (NaN or infinity)\n";
}

bool LiveSession::unload(std::string& error) {
    // The order matters: the buffers were built on the plug-in, and the plug-in's code lives in
    // the module, so each goes before what it depends on.
    m_buffers.reset();
    m_plugin.reset();
    m_module.reset();
    // Compared only now, when the plug-in has had its chance to end its threads while closing. An
    // empty text means that no new thread is left.
    const std::string left = procfs::Added(m_threadsBefore, procfs::Threads());
    if (left.empty()) return true;
    error = "threads of the plug-in still run after it was unloaded: " + left;
    return false;
}

}  // namespace host
