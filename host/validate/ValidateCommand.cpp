// soravel-host validate: the command-line face of the validation suite.
#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "host/CommandLine.h"
#include "host/validate/Validate.h"

namespace host {

namespace {

// Printed to standard output for --help only; wrong calls go through ReportUsageError instead. The
// defaults quoted here are plain text, not read from ValidationOptions, so a change to either must
// be made in both.
constexpr const char* kUsage =
    "usage: soravel-host validate PLUGIN.so [--seed N] [--section NAME]...\n"
    "                             [--cycles N] [--instances N] [--midi-events N]\n"
    "                             [--no-dry-transparency]\n"
    "\n"
    "Loads the module through its entry point as a host does and runs the validation\n"
    "suite in a private HOME: unloading and threads, concurrent instances, every sample\n"
    "rate and block size, automation, bad values (through scripts and OSC when the\n"
    "module offers them), MIDI streams, the real-time audio path, denormals and the\n"
    "exported symbols. Every random choice follows the seed, which is printed; a\n"
    "failure replays with the same seed and section.\n"
    "\n"
    "  --seed N              the seed (decimal or 0x hexadecimal)\n"
    "  --section NAME        run only this section (repeatable):\n"
    "                        exports lifecycle concurrency audio automation bad-values\n"
    "                        midi scripts realtime denormals editor\n"
    "  --cycles N            load/unload and editor open/close cycles (default 50)\n"
    "  --instances N         instances processing at once (default 8)\n"
    "  --midi-events N       MIDI events sent (default 200000)\n"
    "  --no-dry-transparency do not require \"Mix\" 0 and \"Dry Mix\" 0 to pass the\n"
    "                        input unchanged (modules with another signal path)\n"
    "\n"
    "The real-time section needs the allocator and locks intercepted; it runs in the\n"
    "validation test program and is skipped here; the editor section needs an X display\n"
    "(DISPLAY) and is skipped without one. Exit status: 0 nothing failed,\n"
    "1 a section failed, 2 called wrongly.\n";

// Turns the text of --seed into 32 bits or throws UsageError, which RunValidate catches. Base 0
// lets the prefix choose the notation, so "16" and "0x10" both give 16.
uint32_t ParseSeed(const std::string& text) {
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // otherwise reject a good seed.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    // Empty text needs its own test: nothing is consumed, so end already points at the terminator.
    // Trailing characters, as in "12x", leave *end at 'x'. "-1" wraps to the largest unsigned long
    // long and fails the range test.
    if (text.empty() || *end != '\0' || errno != 0 || value > 0xFFFFFFFFull)
        throw UsageError("the seed must be a 32-bit number, not \"" + text + "\"");
    return uint32_t(value);
}

}  // namespace

int RunValidate(const std::vector<std::string>& words) {
    ValidationOptions options;
    std::string path;
    try {
        const CommandLine line = CommandLine::Parse(
            words, {{"help", 'h', false},      {"seed", 's', true},     {"section", 0, true},
                    {"cycles", 0, true},       {"instances", 0, true},  {"midi-events", 0, true},
                    {"no-dry-transparency", 0, false}});
        // Tested before the module count, so that --help works without naming a module.
        if (line.has("help")) {
            std::cout << kUsage;
            return 0;
        }
        if (line.positionals().size() != 1) throw UsageError("give one plug-in module");
        path = line.positionals()[0];
        // Walks the options in list order: each --section adds a name, while for a repeated --seed
        // or count the later value replaces the earlier. Options not given keep the defaults of
        // ValidationOptions.
        for (const CommandLine::Option& o : line.options()) {
            if (o.name == "seed") options.seed = ParseSeed(o.value);
            if (o.name == "section") options.sections.push_back(o.value);
            if (o.name == "cycles") options.loadCycles = int(ParseInteger(o.value, "--cycles", 1, 10000));
            if (o.name == "instances")
                options.concurrentInstances = int(ParseInteger(o.value, "--instances", 1, 64));
            // Zero is within the bounds here, unlike for cycles and instances, which start at 1.
            // The upper bound must stay within int because of the cast.
            if (o.name == "midi-events")
                options.midiEvents = int(ParseInteger(o.value, "--midi-events", 0, 100000000));
            if (o.name == "no-dry-transparency") options.expectDryTransparency = false;
        }
    } catch (const UsageError& e) {
        return ReportUsageError("validate", e);
    }
    // Outside the try block, so only errors in the command line itself are reported as usage
    // errors here; the suite's result becomes the return value.
    return RunValidation(path, options);
}

}  // namespace host
