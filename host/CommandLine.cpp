/*
 * Splits a command's words into positionals and options, converts number texts within limits, and
 * prints reports and errors. Parse() checks each option against the command's definitions and
 * stores it under its long name, so has() and last() need only that name. Mistakes in the words or
 * numbers are thrown as UsageError, which a command hands to ReportUsageError() for exit code 2.
 */
#include "host/CommandLine.h"

#include <charconv>
#include <cmath>
#include <iostream>

namespace host {

namespace {

// Parse() fills in one of the two names at most. The guards keep the unused one from matching,
// since 0 would otherwise match each option without a short form.
const OptionDefinition* FindDefinition(const std::vector<OptionDefinition>& definitions,
                                       const std::string& longName, char shortName) {
    for (const OptionDefinition& s : definitions)
        if ((!longName.empty() && s.longName == longName) ||
            (shortName && s.shortName == shortName))
            return &s;
    return nullptr;
}

// Turns "0.500000" into "0.5", and "100.000000" into "100." and then "100".
std::string Describe(double v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

CommandLine CommandLine::Parse(const std::vector<std::string>& words,
                               const std::vector<OptionDefinition>& definitions) {
    CommandLine result;
    bool optionsEnded = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone "-" is a positional by convention (a file name), as is anything after "--".
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            result.m_positionals.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        std::string longName;
        char shortName = 0;
        // Being optional, it tells "--name=", which gives an empty value, from "--name", which
        // takes the next word.
        std::optional<std::string> inlineValue;
        if (word[1] == '-') {
            longName = word.substr(2);
            if (size_t eq = longName.find('='); eq != std::string::npos) {
                inlineValue = longName.substr(eq + 1);
                longName.resize(eq);
            }
        } else {
            // Short options stand alone: "-n5" is refused rather than split into an option and its
            // value.
            if (word.size() != 2) throw UsageError("unknown option " + word);
            shortName = word[1];
        }
        const OptionDefinition* definition = FindDefinition(definitions, longName, shortName);
        if (!definition) throw UsageError("unknown option " + word);
        Option option{definition->longName, ""};
        if (definition->takesValue) {
            if (inlineValue) {
                option.value = *inlineValue;
            } else if (i + 1 < words.size()) {
                // The next word is taken whatever it looks like, so "--tail -1" passes "-1" as the
                // value; the increment keeps it from being parsed again.
                option.value = words[++i];
            } else {
                throw UsageError("option " + word + " needs a value");
            }
        } else if (inlineValue) {
            throw UsageError("option --" + definition->longName + " takes no value");
        }
        result.m_options.push_back(std::move(option));
    }
    return result;
}

bool CommandLine::has(const std::string& name) const {
    for (const Option& o : m_options)
        if (o.name == name) return true;
    return false;
}

std::optional<std::string> CommandLine::last(const std::string& name) const {
    std::optional<std::string> value;
    for (const Option& o : m_options)
        if (o.name == name) value = o.value;
    return value;
}

int ReportFailure(const std::string& message) {
    std::cerr << "soravel-host: " << message << "\n";
    return 1;
}

int ReportUsageError(const std::string& command, const UsageError& error) {
    std::cerr << "soravel-host " << command << ": " << error.what() << "\n"
              << "Run \"soravel-host " << command << " --help\" for its usage.\n";
    return 2;
}

// With width 11, "plug-in" is followed by four spaces; a label as long as the width or longer gets
// none.
void PrintRow(const std::string& label, const std::string& value, size_t width) {
    std::cout << "  " << label;
    for (size_t n = label.size(); n < width; ++n) std::cout << ' ';
    std::cout << value << "\n";
}

long ParseInteger(const std::string& text, const std::string& what, long min, long max) {
    long value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so the end check refuses "512k". It
    // also skips no leading space and takes no plus sign, and a number too big for long fails
    // here, before the range check.
    if (text.empty() || ec != std::errc() || ptr != end)
        throw UsageError(what + " must be a whole number, not \"" + text + "\"");
    if (value < min || value > max)
        throw UsageError(what + " must be between " + std::to_string(min) + " and " +
                         std::to_string(max) + ", not " + text);
    return value;
}

double ParseNumber(const std::string& text, const std::string& what, double min, double max) {
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars accepts "nan" and "inf". NaN has to be refused here because both range
    // comparisons below are false for it.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        throw UsageError(what + " must be a number, not \"" + text + "\"");
    if (value < min || value > max)
        throw UsageError(what + " must be between " + Describe(min) + " and " + Describe(max) +
                         ", not " + text);
    return value;
}

}  // namespace host
