// soravel-host demo: the demo signal through several factory programs into a folder.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>

#include "HostProcess.h"
#include "host/DemoCommand.h"
#include "support/TestSupport.h"

namespace {

using hosttest::Audio;
using hosttest::HostRun;
using hosttest::ReadAudio;
using hosttest::RunHost;
namespace fs = std::filesystem;

class DemoCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a module that was not
        // built gives this one message instead of many.
        ASSERT_TRUE(fs::exists(m_plugin)) << "build the Soravel target first: " << m_plugin;
    }
    // For runs without --plugin: the host then takes the module's path from this variable.
    hosttest::RunOptions WithPluginInEnvironment() const {
        hosttest::RunOptions options;
        options.environment["SORAVEL_PLUGIN"] = m_plugin;
        return options;
    }

    // Members are built in this order and destroyed in reverse, so the environment object exists
    // before the module path is asked for and outlives the temporary folder.
    testsupport::IsolatedEnvironment m_env;
    const std::string m_plugin = testsupport::SoravelModulePath();
    testsupport::TempDir m_dir;
};

TEST_F(DemoCommandTest, RendersTheStandardProgramsBesideTheDrySignal) {
    const std::string folder = m_dir.path() + "/new/out";  // made on the way
    const HostRun run = RunHost({"demo", folder, "--tail", "0.5"}, WithPluginInEnvironment());
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // Kept in byte order, because FolderContents sorts and the comparison respects order: capitals
    // come before small letters, which puts demo-input.wav last.
    const std::vector<std::string> expected{
        "Defaults.wav", "Hard-Crush.wav",    "Murky-Swirl.wav", "Stereo-Delay.wav",
        "Vibrato.wav",  "With-Feedback.wav", "demo-input.wav"};
    // Nothing else: in particular no temporary file left over from the writing.
    ASSERT_EQ(hosttest::FolderContents(folder), expected);

    const Audio dry = ReadAudio(folder + "/demo-input.wav");
    // Four seconds at the default rate of 44100, so 176400 frames; the tail is not part of the dry
    // file.
    EXPECT_EQ(dry.frames(), 4L * 44100);
    float peak = 0;
    for (float s : dry.samples) peak = std::max(peak, std::fabs(s));
    EXPECT_NEAR(peak, 0.5f, 1e-6f);

    std::vector<Audio> rendered;
    for (const std::string& name : expected) {
        if (name == "demo-input.wav") continue;
        SCOPED_TRACE(name);
        rendered.push_back(ReadAudio(folder + "/" + name));
        EXPECT_EQ(rendered.back().format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        EXPECT_EQ(rendered.back().channels, 2);
        // The 4 s signal plus the 0.5 s tail: 4.5 * 44100 = 198450 frames.
        EXPECT_EQ(rendered.back().frames(), long(4.5 * 44100));
        EXPECT_NE(run.out.find(folder + "/" + name), std::string::npos) << run.out;
    }
    // All 15 pairs of the six renderings must differ. Two equal files would suggest that a program
    // change had not reached the plug-in.
    for (size_t i = 0; i < rendered.size(); ++i)
        for (size_t j = i + 1; j < rendered.size(); ++j)
            EXPECT_NE(rendered[i].samples, rendered[j].samples) << i << " and " << j;
}

TEST_F(DemoCommandTest, TheDemoSignalIsTheSameEveryTime) {
    const std::string a = m_dir.path() + "/a", b = m_dir.path() + "/b";
    for (const std::string& folder : {a, b}) {
        const HostRun run = RunHost({"demo", folder, "--plugin", m_plugin, "--program", "0",
                                     "--tail", "0", "--rate", "22050"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    const Audio first = ReadAudio(a + "/demo-input.wav"), second = ReadAudio(b + "/demo-input.wav");
    EXPECT_EQ(first.sampleRate, 22050);
    EXPECT_EQ(first.frames(), 4L * 22050);
    // Compared sample for sample without tolerance, across two separate processes, so the
    // generator may not depend on the clock or on a changing random seed.
    EXPECT_EQ(first.samples, second.samples);
}

TEST_F(DemoCommandTest, GivesProgramsOfTheSameNameFilesOfTheirOwn) {
    const std::string folder = m_dir.path() + "/out";
    // The same program asked for by name and by number. Both files must survive, the second under
    // a name of its own; Defaults-0.wav sorts first because '-' comes before '.'.
    const HostRun run = RunHost({"demo", folder, "--plugin", m_plugin, "--program", "Defaults",
                                 "--program", "0", "--tail", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(hosttest::FolderContents(folder),
              (std::vector<std::string>{"Defaults-0.wav", "Defaults.wav", "demo-input.wav"}));
}

TEST_F(DemoCommandTest, FailsWithAMessage) {
    struct Case {
        std::string what;
        std::vector<std::string> args;
        bool pluginInEnvironment;
        int exitCode;
        std::string message;
    };
    const std::string folder = m_dir.path() + "/out";
    const std::string file = m_dir.write("file", "x");
    // Exit code 2 stands for an incomplete command line, 1 for a request that fails when carried
    // out. The missing plug-in case also has a good module in the environment and must still fail,
    // which shows that --plugin takes precedence.
    const Case cases[] = {
        {"no plug-in", {"demo", folder}, false, 2, "give the plug-in with --plugin PATH"},
        {"missing plug-in",
         {"demo", folder, "--plugin", m_dir.path() + "/none.so"},
         true,
         1,
         "cannot open"},
        {"unknown program", {"demo", folder, "--program", "Loud"}, true, 1, "unknown program"},
        {"folder under a file", {"demo", file + "/out"}, true, 1, "cannot make the folder"},
        {"no folder", {"demo"}, true, 2, "give one output folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hosttest::RunOptions options;
        // nullopt removes the variable from the child, so a value set in the shell that runs the
        // tests cannot supply the plug-in.
        options.environment["SORAVEL_PLUGIN"] =
            c.pluginInEnvironment ? std::optional<std::string>(m_plugin) : std::nullopt;
        const HostRun run = RunHost(c.args, options);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // One folder serves every case, so a failing command that created it would be noticed
        // here.
        EXPECT_FALSE(fs::exists(folder));
    }
}

TEST(DemoFileNames, AreSafeForAShell) {
    // Runs of unsuitable characters shrink to one dash: in "Env->LFO  1" both "->" and the two
    // spaces do. Leading dots and dashes go, since they would make a hidden file or look like an
    // option, but the dot inside "v1.2" stays. A name with nothing usable comes back empty, so
    // callers have to cope with that.
    const std::pair<const char*, const char*> cases[] = {
        {"With Feedback", "With-Feedback"},
        {"Env->LFO  1", "Env-LFO-1"},
        {"../../etc/passwd", "etc-passwd"},
        {"-rf", "rf"},
        {".hidden", "hidden"},
        {"v1.2", "v1.2"},
        {"a_b", "a_b"},
        {"?*", ""},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(host::SafeFileName(name), safe) << name;
}

}  // namespace
