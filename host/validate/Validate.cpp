/*
 * Looks validation sections up in one table, runs each in an environment made for that run, and
 * turns the results into a printed report and an exit status. RunValidation checks the names and
 * tries loading the module before any section starts, then calls RunValidationSection once per
 * name and prints the collected results again as a summary. RunValidationSection also works alone,
 * so it repeats the lookup and answers an unknown name with a failed result.
 */
#include "host/validate/Validate.h"

#include <cstdio>
#include <exception>
#include <iostream>

#include "host/PluginLoader.h"
#include "host/validate/ValidateContext.h"
#include "host/validate/ValidateEnvironment.h"
#include "host/validate/ValidateSections.h"

namespace host {

namespace {

struct Section {
    const char* name;
    void (*run)(ValidateContext&);
    const char* summary;
};

// Row order is the default run order. The lookup, the list of names and the unknown-name message
// all read this table, so a new row is enough to register a section.
constexpr Section kSections[] = {
    {"exports", ValidateExports, "the module exports only its entry points"},
    {"lifecycle", ValidateLifecycle, "load, instantiate, destroy and unload, over and over"},
    {"concurrency", ValidateConcurrency, "instances processing at once on their own threads"},
    {"audio", ValidateAudio, "sample rates, block sizes and signals"},
    {"automation", ValidateAutomation, "automation, changes from another thread, suspend/resume"},
    {"bad-values", ValidateBadValues, "NaN, infinities, huge and negative native values"},
    {"midi", ValidateMidi, "random MIDI event streams"},
    {"scripts", ValidateScripts, "scripts at instantiation, on MIDI and on timers"},
    {"realtime", ValidateRealtime, "no allocation and no lock on the audio thread"},
    {"denormals", ValidateDenormals, "floating-point state and the cost of decaying tails"},
    {"editor", ValidateEditor, "editors beside the audio, two at once, lost windows and connections"},
};

// Matches the whole name, case included; null when no row has it. The pointer stays valid because
// the table is static.
const Section* FindSection(const std::string& name) {
    for (const Section& s : kSections)
        if (name == s.name) return &s;
    return nullptr;
}

// Pads to eight digits, so 255 gives "0x000000FF"; with the terminator that takes 11 of the 16
// bytes.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

const char* VerdictText(Verdict v) {
    switch (v) {
        case Verdict::Passed: return "PASS";
        case Verdict::Failed: return "FAIL";
        case Verdict::Skipped: return "SKIP";
    }
    return "?";
}

}  // namespace

const std::vector<std::string>& ValidationSectionNames() {
    // Built on the first call and kept, so callers may hold the reference, as RunValidation does.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const Section& s : kSections) list.push_back(s.name);
        return list;
    }();
    return names;
}

SectionResult RunValidationSection(const std::string& pluginPath, const std::string& name,
                                   const ValidationOptions& options) {
    std::ostream& out = options.out ? *options.out : std::cout;
    const Section* section = FindSection(name);
    if (!section) {
        SectionResult unknown;
        unknown.section = name;
        unknown.verdict = Verdict::Failed;
        unknown.failures.push_back("no validation section is called \"" + name + "\"");
        return unknown;
    }
    out << "== " << section->name << ": " << section->summary << std::endl;
    // Declared before the context that refers to it, and so destroyed after it.
    ValidateEnvironment environment;
    if (environment.root().empty()) {
        SectionResult broken;
        broken.section = name;
        broken.verdict = Verdict::Failed;
        broken.failures.push_back(environment.error());
        out << "   FAIL " << environment.error() << std::endl;
        return broken;
    }
    SectionResult result;
    {
        // The inner scope destroys the context before the verdict is printed; only the copied
        // result outlives it.
        ValidateContext context(pluginPath, name, options, environment);
        out << "   seed " << Hex(options.seed) << " (section seed " << Hex(context.sectionSeed())
            << "), OSC base port " << environment.oscBasePort() << std::endl;
        try {
            section->run(context);
        } catch (const std::exception& e) {
            // Turned into a finding, so RunValidation still goes on to the remaining sections.
            context.Fail(std::string("the section stopped with an exception: ") + e.what());
        }
        // Also reached after a caught exception, and ahead of Result() so that a finding recorded
        // during the release would still count.
        context.ReleaseModule();
        result = context.Result();
    }
    out << "   " << VerdictText(result.verdict) << " " << name;
    if (result.verdict == Verdict::Skipped) out << ": " << result.skipReason;
    if (result.verdict == Verdict::Failed)
        out << ": " << result.failures.size() << " finding(s) listed above";
    out << std::endl;
    return result;
}

int RunValidation(const std::string& pluginPath, const ValidationOptions& options) {
    std::ostream& out = options.out ? *options.out : std::cout;
    const std::vector<std::string>& names =
        options.sections.empty() ? ValidationSectionNames() : options.sections;
    // Every name is checked first, so a misspelt last one ends the run before any section has
    // spent time.
    for (const std::string& name : names)
        if (!FindSection(name)) {
            out << "no validation section is called \"" << name << "\"; there are:";
            for (const Section& s : kSections) out << " " << s.name;
            out << std::endl;
            return 2;
        }
    {
        // A trial load in its own scope: this module object is gone before the first section loads
        // the plug-in itself.
        PluginModule module(pluginPath);
        if (!module.isLoaded()) {
            out << "cannot validate: " << module.error() << std::endl;
            return 1;
        }
    }
    out << "Validating " << pluginPath << " with seed " << Hex(options.seed)
        << " (replay with --seed " << Hex(options.seed) << ")" << std::endl;
    std::vector<SectionResult> results;
    for (const std::string& name : names) results.push_back(RunValidationSection(pluginPath, name, options));

    int failed = 0;
    out << "\nSummary (seed " << Hex(options.seed) << "):" << std::endl;
    for (const SectionResult& r : results) {
        out << "  " << VerdictText(r.verdict) << "  " << r.section;
        if (r.verdict == Verdict::Skipped) out << " (" << r.skipReason << ")";
        out << std::endl;
        for (const std::string& f : r.failures) out << "        " << f << std::endl;
        if (r.verdict == Verdict::Failed) ++failed;
    }
    // The count is reduced to 1, since two failed sections would otherwise answer 2, the status
    // for an unknown name.
    return failed ? 1 : 0;
}

}  // namespace host
