/*
 * Prints a report on one VST module to standard output. RunInfo parses the words, loads the
 * module, instantiates its effect, wraps it in a Plugin and sends effOpen before the report's
 * queries begin. The three Print functions then read from that Plugin in turn, taking some facts
 * from the AEffect fields and the rest through dispatcher calls and Plugin's accessors. Usage
 * errors and load failures return early, before any of the report is printed.
 */
#include "host/InfoCommand.h"

#include <cctype>
#include <cstdio>
#include <iomanip>
#include <iostream>

#include "host/CommandLine.h"
#include "host/PluginLoader.h"

namespace host {

namespace {

constexpr const char* kUsage =
    "usage: soravel-host info PLUGIN.so\n"
    "\n"
    "Loads the module as a host does and prints its identity (names, vendor version,\n"
    "unique ID, category, inputs and outputs, flags, MIDI input), every parameter\n"
    "(index, name, label, display text, normalised value) and every program name.\n";

// Indexed by the VstPlugCategory value.
constexpr const char* kCategories[] = {
    "unknown",     "effect",          "instrument",  "analysis",        "mastering", "spatialiser",
    "room effect", "surround effect", "restoration", "offline process", "shell",     "generator",
};

struct FlagName {
    VstInt32 flag;
    const char* name;
};
// Only flags listed here print by name; PrintIdentity shows any other set bits together as one hex
// number.
constexpr FlagName kFlags[] = {
    {effFlagsHasEditor, "editor"},
    {effFlagsCanReplacing, "replacing"},
    {effFlagsCanDoubleReplacing, "double replacing"},
    {effFlagsProgramChunks, "program chunks"},
    {effFlagsIsSynth, "instrument"},
    {effFlagsNoSoundInStop, "no sound in stop"},
};

// The abilities hosts commonly ask about.
constexpr const char* kCanDos[] = {
    "receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo",
    "sendVstEvents",    "sendVstMidiEvent",    "offline",
    "bypass",           "midiProgramNames",
};

// Reads the ID highest byte first, so 0x41424344 gives "ABCD". A single unprintable byte makes the
// whole result empty, and the unique ID row then shows the hex form alone.
std::string FourCharacters(VstInt32 id) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // std::isprint needs a value that fits unsigned char; a plain char of 0x80 or more could
        // be negative.
        const unsigned char c = static_cast<unsigned char>((uint32_t(id) >> shift) & 0xff);
        if (!std::isprint(c)) return "";
        text += char(c);
    }
    return text;
}

// Keeps the low 32 bits, so -1 prints as 0xFFFFFFFF even where VstIntPtr is 64 bits wide.
std::string Hex(VstIntPtr value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(uint32_t(value)));
    return text;
}

// Callers take only an answer above zero as yes; zero and negative answers both count as no.
VstIntPtr CanDo(const Plugin& plugin, const char* what) {
    return plugin.dispatch(effCanDo, 0, 0, const_cast<char*>(what));
}

// setw applies to the next item only, so the label is padded to 16 columns and the value is not.
void Row(const char* label, const std::string& value) {
    std::cout << "  " << std::left << std::setw(16) << label << value << "\n";
}

void PrintIdentity(const Plugin& plugin) {
    const AEffect* e = plugin.effect();
    Row("effect name", plugin.effectName());
    Row("vendor", plugin.vendor());
    Row("product", plugin.product());
    const VstIntPtr version = plugin.dispatch(effGetVendorVersion);
    Row("vendor version", std::to_string(version) + " (" + Hex(version) + ")");
    const std::string id = FourCharacters(e->uniqueID);
    Row("unique ID", (id.empty() ? std::string() : id + " ") + "(" + Hex(e->uniqueID) + ")");
    Row("VST version", std::to_string(plugin.dispatch(effGetVstVersion)));
    const VstIntPtr category = plugin.dispatch(effGetPlugCategory);
    // The category comes from the plug-in, so it is checked before it indexes the table: with
    // twelve entries, 11 is the last valid index and 12 prints as "12 (?)".
    const bool known = category >= 0 && category < VstIntPtr(std::size(kCategories));
    Row("category", std::to_string(category) + " (" + (known ? kCategories[category] : "?") + ")");
    Row("inputs/outputs", std::to_string(e->numInputs) + "/" + std::to_string(e->numOutputs));

    std::string flags;
    // Each named bit is cleared from this copy, so what remains after the loop is exactly the bits
    // kFlags has no name for.
    VstInt32 unnamed = e->flags;
    for (const FlagName& f : kFlags)
        if (e->flags & f.flag) {
            flags += (flags.empty() ? "" : ", ") + std::string(f.name);
            unnamed &= ~f.flag;
        }
    if (unnamed) flags += (flags.empty() ? "" : ", ") + Hex(unnamed);
    Row("flags", flags.empty() ? "none" : flags);
    if (e->flags & effFlagsHasEditor) {
        // The plug-in stores a pointer to its own rectangle here; if it stays null, the size row
        // is left out.
        ERect* rect = nullptr;
        plugin.dispatch(effEditGetRect, 0, 0, &rect);
        if (rect)
            Row("editor size", std::to_string(rect->right - rect->left) + " x " +
                                   std::to_string(rect->bottom - rect->top));
    }

    Row("MIDI input", CanDo(plugin, "receiveVstMidiEvent") > 0 ? "yes" : "no");
    std::string can;
    for (const char* what : kCanDos)
        if (CanDo(plugin, what) > 0) can += (can.empty() ? "" : ", ") + std::string(what);
    Row("can do", can.empty() ? "nothing asked about" : can);
    Row("latency", std::to_string(e->initialDelay) + " frames");
    Row("programs", std::to_string(e->numPrograms));
    Row("parameters", std::to_string(e->numParams));
}

void PrintParameters(const Plugin& plugin) {
    const int count = plugin.effect()->numParams;
    // The starting widths are the lengths of the headings "name", "label" and "display", so no
    // column gets narrower than its heading. The first loop widens them to the longest text, and
    // the second prints.
    size_t nameWidth = 4, labelWidth = 5, displayWidth = 7;
    for (int i = 0; i < count; ++i) {
        nameWidth = std::max(nameWidth, plugin.parameterName(i).size());
        labelWidth = std::max(labelWidth, plugin.parameterLabel(i).size());
        displayWidth = std::max(displayWidth, plugin.parameterDisplay(i).size());
    }
    std::cout << "\nParameters:\n"
              << "  " << std::right << std::setw(3) << "#"
              << "  " << std::left << std::setw(int(nameWidth)) << "name"
              << "  " << std::setw(int(labelWidth)) << "label"
              << "  " << std::setw(int(displayWidth)) << "display"
              << "  normalised\n";
    for (int i = 0; i < count; ++i) {
        char normalised[32];
        std::snprintf(normalised, sizeof normalised, "%.6f", double(plugin.getParameter(i)));
        // std::left and std::right stay in force on the stream, so each row switches back to right
        // for the index.
        std::cout << "  " << std::right << std::setw(3) << i << "  " << std::left
                  << std::setw(int(nameWidth)) << plugin.parameterName(i) << "  "
                  << std::setw(int(labelWidth)) << plugin.parameterLabel(i) << "  "
                  << std::setw(int(displayWidth)) << plugin.parameterDisplay(i) << "  "
                  << normalised << "\n";
    }
}

// A current program outside 0 to numPrograms - 1 simply leaves no row marked.
void PrintPrograms(const Plugin& plugin) {
    const int current = plugin.program();
    std::cout << "\nPrograms:\n";
    for (int i = 0; i < plugin.effect()->numPrograms; ++i) {
        bool ok = false;
        std::string name = plugin.programNameIndexed(i, &ok);
        if (!ok) name = "(the plug-in does not say)";
        std::cout << "  " << std::right << std::setw(3) << i << "  " << name
                  << (i == current ? "  (current)" : "") << "\n";
    }
}

}  // namespace

int RunInfo(const std::vector<std::string>& words) {
    // Declared outside the try because it is still read after it.
    CommandLine line;
    try {
        line = CommandLine::Parse(words, {{"help", 'h', false}});
        // Tested before the positional count, so help works without naming a module.
        if (line.has("help")) {
            std::cout << kUsage;
            return 0;
        }
        // Thrown inside the try so that a wrong count is reported the same way as a parse error.
        if (line.positionals().size() != 1) throw UsageError("give one plug-in module");
    } catch (const UsageError& e) {
        return ReportUsageError("info", e);
    }
    const std::string& path = line.positionals()[0];
    // Declared before plugin and therefore destroyed after it, so the module object still exists
    // while Plugin's destructor runs.
    PluginModule module(path);
    if (!module.isLoaded()) return ReportFailure(module.error());
    AEffect* effect = module.instantiate();
    if (!effect) return ReportFailure(module.error());
    Plugin plugin(effect);
    plugin.dispatch(effOpen);

    std::cout << path << "\n";
    PrintIdentity(plugin);
    PrintParameters(plugin);
    PrintPrograms(plugin);
    return 0;
}

}  // namespace host
