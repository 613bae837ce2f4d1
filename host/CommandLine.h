// The words of one soravel-host command, split into positional arguments and options,
// with the number parsing every command shares.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

/// A mistake in how the command was called; the command prints its usage and exits with 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OptionDefinition {
    std::string longName;  // without the leading "--"
    char shortName = 0;    // 0 when the option has no one-letter form
    bool takesValue = true;
};

class CommandLine {
public:
    struct Option {
        std::string name;  // the long name, whichever form was typed
        std::string value;
    };

    /// Accepts "--name value", "--name=value", "-x value" and "--" ending the options;
    /// options and positional arguments may come in any order. Throws UsageError.
    static CommandLine Parse(const std::vector<std::string>& words,
                             const std::vector<OptionDefinition>& definitions);

    const std::vector<std::string>& positionals() const { return m_positionals; }
    /// Every option in the order typed, so that repeated overrides apply in that order.
    const std::vector<Option>& options() const { return m_options; }
    bool has(const std::string& name) const;
    /// The value given last, for options that may appear once but are tolerated twice.
    std::optional<std::string> last(const std::string& name) const;

private:
    std::vector<std::string> m_positionals;
    std::vector<Option> m_options;
};

/// Prints "soravel-host: message" on the standard error stream; answers exit code 1.
int ReportFailure(const std::string& message);
/// Prints the mistake and where to find the usage; answers exit code 2.
int ReportUsageError(const std::string& command, const UsageError& error);

/// One row of a command's report on the standard output: "  label      value", the values
/// lined up in a column `width` characters in.
void PrintRow(const std::string& label, const std::string& value, size_t width = 11);

/// Whole-text conversions; `what` names the value in the UsageError they throw.
long ParseInteger(const std::string& text, const std::string& what, long min, long max);
double ParseNumber(const std::string& text, const std::string& what, double min, double max);

}  // namespace host
