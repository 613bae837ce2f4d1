// soravel-host: a small command-line VST 2.4 host. main() only picks the command.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "host/AudioFile.h"
#include "host/DemoCommand.h"
#include "host/EditCommand.h"
#include "host/InfoCommand.h"
#include "host/RenderCommand.h"
#include "host/RunCommand.h"
#include "host/validate/Validate.h"

// libdbus (below Avahi's client, used by the plug-in's publication and by run's look-up) is
// not instrumented: ThreadSanitizer builds cannot see its own locking and report races and
// lock orders inside it.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    // The ThreadSanitizer runtime looks this function up by name; each line of the text is a
    // report kind, a colon and a pattern.
    return "race:libdbus-1.so\ndeadlock:libdbus-1.so\n";
}

namespace {

struct Command {
    const char* name;
    const char* summary;
    // Gets the words after the command name; its result becomes the exit status.
    int (*run)(const std::vector<std::string>& words);
};

// Both the usage text and the dispatch in main() read this table, so a new row is enough to add a
// command, listed in row order.
constexpr Command kCommands[] = {
    {"info", "print a module's identity, parameters and programs", host::RunInfo},
    {"render", "render an audio file or the demo signal through a plug-in", host::RunRender},
    {"demo", "render the demo signal through several programs into a folder", host::RunDemo},
    {"run", "keep a plug-in running in real time for remote control and scripts", host::RunLive},
    {"edit", "open a plug-in's editor in a window, processing in real time", host::RunEdit},
    {"validate", "prove a module against what hosts and users do to it", host::RunValidate},
};

void PrintUsage(std::ostream& out) {
    out << "usage: soravel-host COMMAND [ARGUMENTS]\n\n";
    // Summaries line up two spaces past the longest name: "validate" makes the width 8, so "info"
    // is followed by 6 spaces.
    size_t width = 0;
    for (const Command& c : kCommands) width = std::max(width, std::strlen(c.name));
    for (const Command& c : kCommands) {
        out << "  " << c.name;
        for (size_t n = std::strlen(c.name); n < width + 2; ++n) out << ' ';
        out << c.summary << "\n";
    }
    out << "\n\"soravel-host COMMAND --help\" describes a command. Exit status: 0 done,\n"
           "1 failed (the message says why), 2 called wrongly.\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty()) {
        // A missing command is an error, so the usage goes to stderr with status 2; help that was
        // asked for goes to stdout with 0.
        PrintUsage(std::cerr);
        return 2;
    }
    if (words[0] == "help" || words[0] == "--help" || words[0] == "-h") {
        PrintUsage(std::cout);
        return 0;
    }
    // Comes before the dispatch so that it is in place whichever command runs.
    host::RemoveUnfinishedOutputOnInterrupt();
    // Names match exactly, case included. "render in.wav" calls RunRender with just "in.wav"; a
    // command given alone gets an empty list.
    for (const Command& c : kCommands)
        if (words[0] == c.name) return c.run({words.begin() + 1, words.end()});
    std::cerr << "soravel-host: unknown command \"" << words[0] << "\"\n\n";
    PrintUsage(std::cerr);
    return 2;
}
