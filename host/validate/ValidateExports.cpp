// The module's dynamic symbol table and dynamic section, read with binutils as a packager
// would: hosts load every plug-in into one process, so anything exported beyond the entry
// points can capture or be captured by another library's symbols.
#include <sys/wait.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "host/validate/ValidateContext.h"
#include "host/validate/ValidateSections.h"

namespace host {

namespace {

// Both names are required, and any other defined dynamic symbol counts as extra.
const std::set<std::string> kEntryPoints = {"VSTPluginMain", "main"};

// Inside single quotes the shell treats everything literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Answers the command's exit status (127 when the shell found no such program).
int RunCommand(const std::string& command, std::string& output) {
    // Error output is discarded, so only the exit status tells why a command gave nothing.
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return 127;
    char buffer[4096];
    // Reads to the end before pclose, so that a long listing cannot leave the command blocked on a
    // full pipe.
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = pclose(pipe);
    // A command ended by a signal answers 128, which callers take for a failure and not for a
    // missing program.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

struct Symbol {
    char type;
    std::string name;
};

std::vector<Symbol> DefinedDynamicSymbols(const std::string& nmOutput) {
    std::vector<Symbol> symbols;
    std::istringstream lines(nmOutput);
    std::string line;
    while (std::getline(lines, line)) {
        // "0000000000001139 T VSTPluginMain"; version nodes appear as "... A NAME".
        std::istringstream fields(line);
        std::string address, type, name;
        // Lines without three fields, or whose second field is longer than one letter, are not
        // symbol entries and are passed over.
        if (!(fields >> address >> type >> name) || type.size() != 1) continue;
        symbols.push_back({type[0], name});
    }
    return symbols;
}

}  // namespace

// Checks the symbol table first, then the dynamic section. A missing nm skips the section, whereas
// a failing readelf only leaves a figure, so the symbol findings still stand.
void ValidateExports(ValidateContext& context) {
    const std::string& path = context.pluginPath();
    std::string nm;
    const int nmStatus = RunCommand("nm -D --defined-only " + ShellQuote(path), nm);
    // Tested before the general check, because a missing tool says nothing about the module.
    if (nmStatus == 127) {
        context.Skip("nm (binutils) is not installed");
        return;
    }
    if (!context.Check(nmStatus == 0, "nm -D cannot read " + path)) return;

    std::set<std::string> found;
    std::string extra;
    int extraCount = 0;
    for (const Symbol& s : DefinedDynamicSymbols(nm)) {
        // There is no continue here: a unique symbol is reported by itself and, unless it is an
        // entry point, also counted among the extras below.
        if (s.type == 'u')
            context.Fail("unique symbol " + s.name + " is exported: it keeps the module loaded "
                         "after dlclose");
        if (kEntryPoints.count(s.name)) {
            found.insert(s.name);
            continue;
        }
        // Every extra is counted but only 20 are listed: with 23, the message says 23 and names
        // the first 20.
        if (++extraCount <= 20) extra += "\n      " + std::string(1, s.type) + " " + s.name;
    }
    if (extraCount)
        context.Fail("the module exports " + std::to_string(extraCount) +
                     " symbol(s) besides its entry points:" + extra);
    // Walks the required names, not the found ones, so each missing entry point gets its own
    // failure.
    for (const std::string& entry : kEntryPoints)
        context.Check(found.count(entry) == 1, "the entry point " + entry + " is not exported");

    std::string dynamic;
    if (RunCommand("readelf -dW " + ShellQuote(path), dynamic) != 0) {
        context.Figure("readelf is not available: dependencies not checked");
        return;
    }
    std::istringstream lines(dynamic);
    std::string line;
    // Each test needs the tag and the value on the same line, so a library name or flag under
    // another tag does not match. TEXTREL needs only its tag.
    while (std::getline(lines, line)) {
        if (line.find("(NEEDED)") != std::string::npos && line.find("liblua") != std::string::npos)
            context.Fail("the module links a Lua library directly, whose symbols a host's Lua "
                         "would capture: " + line);
        if (line.find("(FLAGS_1)") != std::string::npos && line.find("NODELETE") != std::string::npos)
            context.Fail("the module is marked NODELETE: dlclose can never unload it");
        if (line.find("(TEXTREL)") != std::string::npos)
            context.Fail("the module has text relocations");
    }
}

}  // namespace host
