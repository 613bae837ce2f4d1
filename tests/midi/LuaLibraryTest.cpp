// The private Lua: nothing of Lua is exported or linked, and without the library scripting
// is off while the plug-in keeps working.

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "host/PluginLoader.h"
#include "midi/MidiTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Marks the child process. The parent test skips when it is set, so a child cannot start children
// of its own, and ChildBody skips when it is not, because in an ordinary run the library may well
// load.
const char* const kChildVariable = "SORAVEL_TEST_WITHOUT_LUA";

// Answers what the command wrote to its standard output. The exit status is dropped and a failed
// popen gives "", so a command that could not run looks like one that printed nothing.
std::string Output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The lines of nm -D that name anything of Lua (lua_, luaL_, luaopen_ …).
std::vector<std::string> LuaSymbols(const std::string& file) {
    std::vector<std::string> found;
    std::istringstream lines(Output("nm -D '" + file + "' 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        std::string lower = line;
        // tolower is undefined for negative values other than EOF, hence the cast before the call.
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        // Matches "lua" in any case and anywhere in the line, so a mangled C++ name such as one of
        // LuaMIDIHelper counts as well. The line is kept in its own spelling for the failure
        // message.
        if (lower.find("lua") != std::string::npos) found.push_back(line);
    }
    return found;
}

TEST(LuaIsolation, ThePluginModuleNeitherExportsNorImportsLua) {
    const std::string module = testsupport::SoravelModulePath();
    if (!fs::exists(module)) GTEST_SKIP() << "the plug-in module is not built yet";
    // LuaSymbols hides the errors of nm, so a missing tool or an unreadable module would pass the
    // next check with an empty list. This line rules that out.
    ASSERT_NE(Output("nm -D '" + module + "'"), "");
    EXPECT_EQ(LuaSymbols(module), std::vector<std::string>());
    const std::string libraries = Output("ldd '" + module + "' 2>&1");
    EXPECT_EQ(libraries.find("liblua"), std::string::npos) << libraries;
}

// This program links the system's static library: if that pulled in liblua, it would show.
TEST(LuaIsolation, TheSystemLibraryLinksNoLua) {
    // Resolved here because inside the command /proc/self would be the process of nm or ldd.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(LuaSymbols(self), std::vector<std::string>());
    const std::string libraries = Output("ldd '" + self + "' 2>&1");
    EXPECT_EQ(libraries.find("liblua"), std::string::npos) << libraries;
}

// Runs ChildBody in a process whose liblua5.1-c++.so.0 is a file that is no library.
TEST(LuaLibraryMissing, ScriptingIsOffAndReportedOnce) {
    if (std::getenv(kChildVariable)) GTEST_SKIP() << "this is the child";
    testsupport::TempDir dir;
    dir.write("lib/liblua5.1-c++.so.0", "not a library");
    const std::string out = dir.path() + "/out", err = dir.path() + "/err";
    // The dynamic loader reads LD_LIBRARY_PATH when a process starts and searches it before the
    // system folders, so it takes a new process to meet the false library.
    const std::string command = "LD_LIBRARY_PATH='" + dir.path() + "/lib' " + kChildVariable + "=1 '" +
                                fs::read_symlink("/proc/self/exe").string() +
                                "' --gtest_filter=LuaLibraryMissing.ChildBody >'" + out + "' 2>'" +
                                err + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(out) << ReadFile(err);
    // A filter that matches nothing, or a skipped test, also exits with 0; this line of the report
    // proves that ChildBody ran and passed.
    EXPECT_NE(ReadFile(out).find("[  PASSED  ] 1 test"), std::string::npos) << ReadFile(out);

    const std::string report = ReadFile(err);
    size_t count = 0;
    for (size_t at = report.find("scripting is off"); at != std::string::npos;
         at = report.find("scripting is off", at + 1))
        ++count;
    // Once for this program's engine, once more for the plug-in module's own copy of it.
    const size_t copies = fs::exists(testsupport::SoravelModulePath()) ? 2u : 1u;
    // ChildBody calls LuaInit four times, twice on each of two engines, and all of them together
    // may add one report.
    EXPECT_EQ(count, copies) << report;
    EXPECT_NE(report.find("liblua5.1-c++.so.0"), std::string::npos) << report;
}

TEST(LuaLibraryMissing, ChildBody) {
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "runs in the child of ScriptingIsOffAndReportedOnce";
    testsupport::IsolatedEnvironment env;
    std::ofstream(env.userScripts() + "/a.lua") << "requestAllNoteOn(function() end)";

    for (int instance = 0; instance < 2; ++instance) {
        miditest::TestEffect effect;
        miditest::TestEngine helper(&effect);
        EXPECT_EQ(helper.LuaInit(), nullptr);
        // The second call covers a retry after a failure: it too answers null, and it must not
        // report again.
        EXPECT_EQ(helper.LuaInit(), nullptr);
        EXPECT_EQ(helper.HandleVstEvents(miditest::EventList().Midi(0x90, 60, 1).Get()), 1);
        helper.HandleControlChange(0, 6, 1, 0);
    }

    const std::string module = testsupport::SoravelModulePath();
    // The engine part above is complete by now. The parent makes the same check and then expects
    // one report instead of two.
    if (!fs::exists(module)) return;
    host::PluginModule loaded(module);
    ASSERT_TRUE(loaded.isLoaded()) << loaded.error();
    AEffect* effect = loaded.instantiate();
    ASSERT_NE(effect, nullptr);
    host::Plugin plugin(effect);
    plugin.start(44100, 256);
    plugin.sendMidi({{0x90, 60, 100}, {0xB0, 6, 3}});
    std::vector<float> inL(256, 0.25f), inR(256, -0.25f), outL(256), outR(256);
    float* in[] = {inL.data(), inR.data()};
    float* out[] = {outL.data(), outR.data()};
    plugin.process(in, out, 256);
    for (float v : outL) EXPECT_TRUE(std::isfinite(v));
    plugin.close();
}

}  // namespace
