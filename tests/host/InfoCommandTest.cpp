// soravel-host info on the real module, and on files that are no plug-in.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "HostProcess.h"
#include "host/PluginLoader.h"
#include "support/TestSupport.h"

namespace {

using hosttest::RunHost;
namespace fs = std::filesystem;

// Blank lines are kept as empty strings, which Section needs to find its end; a final newline adds
// no extra line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

/// The value of an identity row ("  unique ID       Wzso (0x577A736F)").
std::string Field(const std::string& out, const std::string& label) {
    // The first match wins, and the space after the label does not tell "vendor" from "vendor
    // version". The plain vendor row therefore has to be printed before the longer one.
    for (const std::string& line : Lines(out))
        if (line.rfind("  " + label + " ", 0) == 0) {
            // The search starts just past the two-space indent and the label: for "unique ID" that
            // is position 9 + 2 = 11. A row with nothing but spaces there gives an empty string.
            const size_t value = line.find_first_not_of(' ', label.size() + 2);
            return value == std::string::npos ? "" : line.substr(value);
        }
    // No expected value looks like this, so a missing row fails the comparison and names its label
    // in the message.
    return "(no row " + label + ")";
}

/// The rows of a section ("Parameters:", "Programs:") up to the blank line after it.
std::vector<std::string> Section(const std::string& out, const std::string& title) {
    std::vector<std::string> rows;
    bool inside = false;
    for (const std::string& line : Lines(out)) {
        // The title has to be the whole line. If it never appears the result is empty, which the
        // size checks in the test catch before any row is indexed.
        if (line == title) {
            inside = true;
            continue;
        }
        if (inside && line.empty()) break;
        if (inside) rows.push_back(line);
    }
    return rows;
}

class InfoCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(testsupport::SoravelModulePath()))
            << "build the Soravel target first: " << testsupport::SoravelModulePath();
    }
    testsupport::IsolatedEnvironment m_env;
};

TEST_F(InfoCommandTest, ShowsTheIdentityParametersAndProgramsOfTheRealModule) {
    const hosttest::HostRun run = RunHost({"info", testsupport::SoravelModulePath()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Field(run.out, "effect name"), "Soravel");
    EXPECT_EQ(Field(run.out, "vendor"), "Brannoch");
    EXPECT_EQ(Field(run.out, "product"), "Soravel");
    EXPECT_EQ(Field(run.out, "vendor version"), "65537 (0x00010001)");
    // The same number in two forms: the bytes 57 7A 73 6F are the characters W, z, s and o.
    EXPECT_EQ(Field(run.out, "unique ID"), "Wzso (0x577A736F)");
    EXPECT_EQ(Field(run.out, "category"), "1 (effect)");
    EXPECT_EQ(Field(run.out, "inputs/outputs"), "2/2");
    EXPECT_NE(Field(run.out, "flags").find("replacing"), std::string::npos);
    EXPECT_EQ(Field(run.out, "MIDI input"), "yes");
    // The plug-in answers only the exact text; the neighbouring ability is not claimed.
    EXPECT_EQ(Field(run.out, "can do"), "receiveVstMidiEvent");
    EXPECT_EQ(Field(run.out, "programs"), "15");
    EXPECT_EQ(Field(run.out, "parameters"), "19");

    const std::vector<std::string> parameters = Section(run.out, "Parameters:");
    ASSERT_EQ(parameters.size(), 1u + 19u);  // the column heading and one row each
    // Captures the index, the name and the six-decimal value at the end. The name is matched
    // lazily up to the first gap of two or more spaces, so single spaces inside it, as in
    // "Env->LFO 1 Spre", are kept; the display text between the gap and the value is not captured.
    const std::regex row(R"(\s*(\d+)  (.+?)\s{2,}.*\s(\d\.\d{6})$)");
    std::smatch m;
    // Row 0 is the heading, so parameter n sits at 1 + n.
    ASSERT_TRUE(std::regex_match(parameters[1 + 17], m, row)) << parameters[1 + 17];
    EXPECT_EQ(m[1], "17");
    EXPECT_EQ(m[2], "Env->LFO 1 Spre");  // the name as a host sees it, cut to 15 characters
    EXPECT_EQ(m[3], "0.500000");
    ASSERT_TRUE(std::regex_match(parameters[1 + 0], m, row)) << parameters[1];
    EXPECT_EQ(m[2], "Mix");
    EXPECT_NE(parameters[1 + 0].find("%"), std::string::npos);
    EXPECT_NE(parameters[1 + 0].find("50.00"), std::string::npos);
    EXPECT_NE(parameters[1 + 18].find("Off"), std::string::npos);

    const std::vector<std::string> programs = Section(run.out, "Programs:");
    ASSERT_EQ(programs.size(), 15u);
    // The number is right-aligned in five columns, so 0 has four spaces before it and 14 has
    // three. Program 0 is the current one in a freshly loaded plug-in.
    EXPECT_EQ(programs[0], "    0  Defaults  (current)");
    EXPECT_EQ(programs[5], "    5  Stereo Delay");
    EXPECT_EQ(programs[14], "   14  Deep Crush");
}

TEST_F(InfoCommandTest, FindsABareModuleNameInTheWorkingFolderNotOnTheLibraryPath) {
    hosttest::RunOptions here;
    // dlopen looks up a name without a slash on the library path, not in the current folder.
    // Starting the host beside the module shows that it turns the bare name into a path first.
    here.workingDirectory = fs::path(testsupport::SoravelModulePath()).parent_path().string();
    const hosttest::HostRun run = RunHost({"info", "Soravel.so"}, here);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Field(run.out, "effect name"), "Soravel");
}

/// A shared library that certainly exists here and is no plug-in: the one libsndfile is in.
std::string LibraryWithoutEntryPoint() {
    Dl_info info{};
    // dladdr answers 0 when no loaded object holds the address. The empty string then stops the
    // calling test at its own ASSERT, before a meaningless path is tried.
    if (!dladdr(reinterpret_cast<void*>(&sf_open), &info) || !info.dli_fname) return "";
    return info.dli_fname;
}

TEST_F(InfoCommandTest, RefusesWhatIsNoPluginWithAMessage) {
    testsupport::TempDir dir;
    // The text file and the folder both end in .so, so the host cannot tell them from a module by
    // name and has to look at what they are.
    const std::string textFile = dir.write("notes.so", "this is not a module\n");
    const std::string folder = dir.mkdir("folder.so");
    const std::string library = LibraryWithoutEntryPoint();
    ASSERT_FALSE(library.empty());

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // Exit code 1 means the given path could not be used as a plug-in, 2 that the command line
    // itself was wrong. The last three cases name the text file too, yet must fail on their
    // arguments before it is opened.
    const Case cases[] = {
        {{"info", dir.path() + "/missing.so"}, 1, "No such file or directory"},
        {{"info", textFile}, 1, "is not a loadable module"},
        {{"info", folder}, 1, "is not a file"},
        {{"info", library}, 1, "has no VST entry point"},
        {{"info"}, 2, "give one plug-in module"},
        {{"info", textFile, textFile}, 2, "give one plug-in module"},
        {{"info", "--verbose", textFile}, 2, "unknown option --verbose"},
        {{"inspect", textFile}, 2, "unknown command \"inspect\""},
    };
    for (const Case& c : cases) {
        const hosttest::HostRun run = RunHost(c.args);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Errors belong on the error stream alone; a script reading standard output must not
        // receive half a report.
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(InfoCommandTest, ReportsAnEntryPointThatGivesNoEffect) {
    // The plug-in's entry point refuses a host that answers version 0.
    host::PluginModule module(testsupport::SoravelModulePath());
    ASSERT_TRUE(module.isLoaded()) << module.error();
    // Runs in this process, because the real host program would answer the version request
    // properly. The lambda captures nothing, so it converts to the plain function pointer the
    // plug-in calls, and it answers 0 to every request.
    AEffect* effect = module.instantiate(
        [](AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) -> VstIntPtr { return 0; });
    // If an effect does come back, it is closed while the module is still loaded. The check below
    // then compares only the pointer's value and does not touch the effect.
    if (effect) host::Plugin(effect).close();
    EXPECT_EQ(effect, nullptr);
    EXPECT_NE(module.error().find("returned no effect"), std::string::npos) << module.error();
}

}  // namespace
