/*
 * Turns command-line options into a program choice and a list of overrides, and later applies them
 * to a started effect. Parsing needs no plug-in and reports bad input by throwing UsageError,
 * while lookups against the plug-in return nullopt and fill `error`. The program is selected
 * before the overrides, since selecting one normally replaces the parameter values. Names and
 * values for the report are read back from the plug-in.
 */
#include "host/PluginSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "host/NativeValueSearch.h"

namespace host {

namespace {

std::string Lower(std::string s) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

ParameterOverride SplitOverride(const std::string& option, const std::string& text,
                                bool normalised) {
    // Values never contain '=', names might: split at the last one.
    const size_t eq = text.rfind('=');
    // "Left=Right=0.5" gives the name "Left=Right" and the value "0.5". Text without '=' gives an
    // empty name, and so ends in the same usage error as "=0.5".
    const std::string name = eq == std::string::npos ? "" : Trim(text.substr(0, eq));
    if (name.empty())
        throw UsageError("--" + option + " needs \"Name=value\", not " + Quoted(text));
    const std::string value = Trim(text.substr(eq + 1));
    // Checked here, before any plug-in is loaded, so a typo costs nothing.
    if (normalised) ParseNumber(value, "the normalised value of " + Quoted(name), 0.0, 1.0);
    return {name, value, normalised};
}

// Call this after the parameter is set: it reads the display back, so the report shows what the
// plug-in made of the value.
std::string Shown(const Plugin& plugin, int index) {
    const std::string display = plugin.parameterDisplay(index);
    std::string text = plugin.parameterName(index) + " = " + display;
    // A unit belongs after a number, not after a value name ("Wet").
    const std::string label = plugin.parameterLabel(index);
    if (!label.empty() && LeadingNumber(display)) text += " " + label;
    return text;
}

}  // namespace

PluginSettings PluginSettings::FromCommandLine(const CommandLine& line) {
    PluginSettings settings;
    settings.program = line.last("program");
    for (const CommandLine::Option& o : line.options()) {
        // Both kinds of override go into one list, which keeps their order on the command line;
        // when two name the same parameter, the later one wins.
        if (o.name == "set") settings.overrides.push_back(SplitOverride(o.name, o.value, false));
        if (o.name == "set-normalized")
            settings.overrides.push_back(SplitOverride(o.name, o.value, true));
    }
    return settings;
}

std::optional<int> ResolveProgram(const Plugin& plugin, const std::string& choice,
                                  std::string& error) {
    const int count = plugin.effect()->numPrograms;
    // Text made only of digits is taken as a number, so a program named "12" can be chosen only by
    // its index. Empty text goes on to the name search.
    if (!choice.empty() &&
        std::all_of(choice.begin(), choice.end(), [](unsigned char c) { return std::isdigit(c); })) {
        // Nine digits fit even a 32-bit long, so stol cannot throw here. Longer text becomes -1
        // and gets the same error as an index out of range.
        const long index = choice.size() <= 9 ? std::stol(choice) : -1;
        if (index >= 0 && index < count) return int(index);
        error = "program " + choice + " does not exist; the plug-in has programs 0 to " +
                std::to_string(count - 1);
        return std::nullopt;
    }
    // The exact search covers all programs before case is ignored, so "Hall" finds "Hall" even
    // when "hall" has a lower index.
    if (int index = plugin.findProgram(choice); index >= 0) return index;
    std::string names;
    // One pass looks for a match without regard to case and gathers the names for the error text
    // in case there is none.
    for (int i = 0; i < count; ++i) {
        const std::string name = plugin.programNameIndexed(i);
        if (Lower(name) == Lower(choice)) return i;
        names += (i ? ", " : "") + name;
    }
    error = "unknown program " + Quoted(choice) + "; the plug-in has " + names;
    return std::nullopt;
}

std::optional<int> ResolveParameter(const Plugin& plugin, const std::string& name,
                                    std::string& error) {
    // An exact match anywhere comes before one that ignores case, as for programs.
    if (int index = plugin.findParameter(name); index >= 0) return index;
    const std::string wanted = Lower(name);
    std::string names;
    for (int i = 0; i < plugin.effect()->numParams; ++i) {
        const std::string shown = Lower(plugin.parameterName(i));
        // As findParameter: hosts see names cut short, a user types them whole.
        if (shown == wanted ||
            (shown.size() == kVstMaxParamNameChars && wanted.compare(0, shown.size(), shown) == 0))
            return i;
        names += (i ? ", " : "") + plugin.parameterName(i);
    }
    error = "unknown parameter " + Quoted(name) + "; the plug-in has " + names;
    return std::nullopt;
}

// Nothing is rolled back on failure: the program and the overrides already applied stay in the
// plug-in, so a caller should give up on the nullopt.
std::optional<PluginSettings::Applied> PluginSettings::apply(const Plugin& plugin,
                                                             std::string& error) const {
    Applied applied;
    if (program) {
        const std::optional<int> index = ResolveProgram(plugin, *program, error);
        if (!index) return std::nullopt;
        plugin.setProgram(*index);
    }
    // Asked of the plug-in even when no program was chosen, so the report names the one in use.
    const int current = plugin.program();
    applied.program = std::to_string(current) + " " + Quoted(plugin.programNameIndexed(current));
    for (const ParameterOverride& o : overrides) {
        const std::optional<int> index = ResolveParameter(plugin, o.name, error);
        if (!index) return std::nullopt;
        // The plug-in's own spelling, which may differ from the user's in case or length.
        const std::string name = plugin.parameterName(*index);
        if (o.normalised) {
            // The override keeps only text, so the number is parsed again here; its range was
            // already checked if it came from the command line.
            const double v =
                ParseNumber(o.value, "the normalised value of " + Quoted(name), 0.0, 1.0);
            plugin.setParameter(*index, float(v));
            applied.parameters.push_back(Shown(plugin, *index) + " (normalised " + o.value + ")");
            continue;
        }
        std::string why;
        const std::optional<NativeValueChoice> choice =
            SetNativeValue(plugin, *index, o.value, why);
        if (!choice) {
            // The reason is worded to follow the parameter's name, which is put in front here.
            error = Quoted(name) + " " + why;
            return std::nullopt;
        }
        char normalised[32];
        // Six significant digits: a position of 8/11 is reported as 0.727273.
        std::snprintf(normalised, sizeof normalised, "%.6g", double(choice->normalised));
        applied.parameters.push_back(Shown(plugin, *index) + " (normalised " + normalised + ")");
        if (!choice->note.empty()) applied.notes.push_back(name + ": " + choice->note);
    }
    return applied;
}

}  // namespace host
