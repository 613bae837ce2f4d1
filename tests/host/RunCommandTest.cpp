// soravel-host run: a live instance of the real module in a child process, driven over OSC
// by liblo's oscsend and oscdump, fed a MIDI file that a script of the test's own hears,
// recording what it processed, and stopped by signals.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "HostProcess.h"
#include "StandardMidiFile.h"
#include "adaptor/Preferences.h"
#include "support/TestSupport.h"

namespace {

using namespace hosttest;
using testsupport::FreePort;
using testsupport::HaveTool;
using testsupport::OscDump;
using testsupport::OscSend;
namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr int kBlock = 512;
constexpr long kLoopFrames = 1000;  // not a multiple of the block: the loop wraps mid-block

float Saw(long n, int channel) {
    return float(0.5 * (double((n * (channel ? 7 : 3)) % 200) / 100.0 - 1.0));
}

class RunCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(m_plugin)) << "build the Soravel target first: " << m_plugin;
    }

    std::vector<std::string> Run(const std::vector<std::string>& args) const {
        std::vector<std::string> words{"run", m_plugin};
        words.insert(words.end(), args.begin(), args.end());
        return words;
    }

    /// Sets "OSC Base Port" so that base + offset is a port nobody holds; answers that port.
    int FreePortForOffset(int offset) const {
        const int port = FreePort();
        std::ofstream(m_env.configHome() + "/com.brannoch.soravel.json")
            << "{\"OSC Base Port\": " << port - offset << "}\n";
        return port;
    }

    testsupport::IsolatedEnvironment m_env;
    const std::string m_plugin = testsupport::SoravelModulePath();
    testsupport::TempDir m_dir;
};

/// The frames count of the "ran" row.
long RanFrames(const std::string& out) {
    const size_t at = out.find("\n  ran ");
    return at == std::string::npos ? -1 : std::stol(out.substr(out.find_first_not_of(' ', at + 6)));
}

TEST_F(RunCommandTest, RemoteControlOverOscUntilSigterm) {
    if (!HaveTool("oscsend") || !HaveTool("oscdump"))
        GTEST_SKIP() << "oscsend and oscdump (package liblo-tools) are not installed";
    const int port = FreePortForOffset(3);
    LiveHost host(Run({"--osc-offset", "3"}));
    EXPECT_EQ(host.lineStartingWith("  osc "),
              "  osc        port " + std::to_string(port) + " (offset 3)");
    ASSERT_TRUE(host.lineStartingWith("Running;"));

    OscDump dump(FreePort());
    // oscdump needs a moment to bind its port: ask until it has heard an answer.
    std::string pong;
    for (int attempt = 0; attempt < 100 && pong.empty(); ++attempt) {
        ASSERT_EQ(OscSend(port, "/ping ss " + dump.url() + " /pong"), 0);
        pong = dump.lineWith("/pong", 100);
    }
    EXPECT_EQ(pong, "/pong ss \"osc.udp://127.0.0.1:" + std::to_string(port) +
                        "\" \"Soravel 1.0.1\"");
    ASSERT_EQ(OscSend(port, "/set if 5 42.5"), 0);
    ASSERT_EQ(OscSend(port, "/get iss 5 " + dump.url() + " /v"), 0);
    EXPECT_EQ(dump.lineWith("/v"), "/v if 5 42.500000");

    host.signal(SIGTERM);
    const HostRun run = host.finish();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\nStopping (SIGTERM).\n"), std::string::npos) << run.out;
    // Nothing to say, in particular no thread of the plug-in left after it was unloaded.
    EXPECT_EQ(run.err, "");
}

TEST_F(RunCommandTest, TheOffsetOptionComesAfterTheProgramAndTheSettings) {
    struct Case {
        std::vector<std::string> args;
        int offset;  // 0: remote control off
    };
    const Case cases[] = {
        {{"--osc-offset", "4", "--set", "OSC Port Offset=9"}, 4},
        {{"--set", "OSC Port Offset=2", "--program", "Stereo Delay"}, 2},
        // Every factory program brings an offset of 0.
        {{"--program", "Stereo Delay"}, 0},
        {{"--osc-offset", "6", "--osc-offset", "0"}, 0},
    };
    for (const Case& c : cases) {
        const int port = FreePortForOffset(c.offset ? c.offset : 1);
        LiveHost host(Run(c.args));
        const std::string expected =
            c.offset ? "  osc        port " + std::to_string(port) + " (offset " +
                           std::to_string(c.offset) + ")"
                     : "  osc        off (OSC Port Offset is Off; --osc-offset N turns remote "
                       "control on)";
        EXPECT_EQ(host.lineStartingWith("  osc "), expected) << c.args[0] << " " << c.args[1];
        host.signal(SIGTERM);
        EXPECT_EQ(host.finish().exitCode, 0);
    }
}

// A base port the plug-in cannot use makes it fall back to the default; the port reported is
// the one it opens then, not the unusable preference plus the offset.
TEST_F(RunCommandTest, AnUnusableBasePortIsReportedAsThePortThePluginOpens) {
    int offset = 0;
    for (int candidate = 1; candidate <= 100 && offset == 0; ++candidate) {
        const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(kDefaultOSCBasePort + candidate));
        if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            offset = candidate;
        close(probe);
    }
    if (offset == 0) GTEST_SKIP() << "no port free from " << kDefaultOSCBasePort + 1;
    std::ofstream(m_env.configHome() + "/com.brannoch.soravel.json")
        << "{\"OSC Base Port\": 70000}\n";
    LiveHost host(Run({"--osc-offset", std::to_string(offset)}));
    EXPECT_EQ(host.lineStartingWith("  osc "),
              "  osc        port " + std::to_string(kDefaultOSCBasePort + offset) + " (offset " +
                  std::to_string(offset) + ")");
    ASSERT_TRUE(host.lineStartingWith("Running;"));
    host.signal(SIGTERM);
    EXPECT_EQ(host.finish().exitCode, 0);
}

TEST_F(RunCommandTest, APortHeldByAnotherProgramIsReported) {
    const int port = FreePortForOffset(1);
    const int holder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    LiveHost host(Run({"--osc-offset", "1"}));
    EXPECT_EQ(host.lineStartingWith("  osc "),
              "  osc        port " + std::to_string(port) +
                  " did not open within 3 s (the plug-in's messages may say why)");
    ASSERT_TRUE(host.lineStartingWith("Running;"));
    host.signal(SIGTERM);
    const HostRun run = host.finish();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("std::runtime_error in TaskMain(): "), std::string::npos) << run.out;
    close(holder);
}

TEST_F(RunCommandTest, AMidiFileReachesAScriptInTimeAndTheRecordingHoldsWhatWasProcessed) {
    if (!HaveTool("oscdump")) GTEST_SKIP() << "oscdump (package liblo-tools) is not installed";
    OscDump dump(FreePort());
    std::ofstream(m_env.userScripts() + "/notes.lua")
        << "requestAllNoteOn(function(channel, note, velocity)\n"
           "    setParameter(\"Mix\", 100)\n"
           "    sendOSC(\"" << dump.url() << "\", \"/note\", \"iii\", {channel, note, velocity})\n"
           "end)\n";
    // 96 ticks a quarter note at the default 120 beats a minute: tick 48 is 0.25 s, frame
    // 11025, inside block 21.
    const std::string midi = m_dir.path() + "/note.mid";
    std::ofstream(midi, std::ios::binary)
        << hosttest::StandardMidiFile(96, {{{48, {0x90, 60, 100}}, {96, {0x80, 60, 0}}}});
    const std::string input = m_dir.path() + "/saw.wav", recording = m_dir.path() + "/rec.wav";
    WriteWav(input, 2, kRate, kLoopFrames, Saw);

    LiveHost host(Run({input, "--set", "Mix=0", "--midi", midi, "-o", recording}));
    ASSERT_TRUE(host.lineStartingWith("Running;"));
    // The script sends its message from the callback, so it also proves the callback ran.
    EXPECT_EQ(dump.lineWith("/note", 20000), "/note iii 1 60 100");
    host.signal(SIGINT);
    const HostRun run = host.finish();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\nStopping (SIGINT).\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");

    const Audio out = ReadAudio(recording);
    EXPECT_EQ(out.sampleRate, kRate);
    EXPECT_EQ(out.frames(), RanFrames(run.out)) << run.out;
    ASSERT_GE(out.frames(), 22 * kBlock);
    EXPECT_EQ(out.frames() % kBlock, 0);
    // "Mix" at 0 passes the input through: until the note's block the recording is the file,
    // over and over; from that block on the script's "Mix" of 100 is heard.
    const Audio loop = ReadAudio(input);
    const long noteBlock = 21 * kBlock;
    long firstChange = -1;
    for (long n = 0; n < out.frames() && firstChange < 0; ++n)
        for (int c = 0; c < 2; ++c)
            if (out.sample(n, c) != loop.sample(n % kLoopFrames, c)) firstChange = n;
    EXPECT_GE(firstChange, noteBlock);
    EXPECT_LT(firstChange, noteBlock + kBlock);
}

TEST_F(RunCommandTest, AnIgnoredHangUpStaysIgnored) {
    // As nohup leaves it: the run must outlive the terminal, and stop on SIGTERM only.
    LiveHost host(Run({}), {"sh", "-c", "trap '' HUP; exec \"$0\" \"$@\""});
    ASSERT_TRUE(host.lineStartingWith("Running;"));
    host.signal(SIGHUP);
    host.signal(SIGTERM);
    const HostRun run = host.finish();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\nStopping (SIGTERM).\n"), std::string::npos) << run.out;
}

TEST_F(RunCommandTest, MistakesAreReportedAndLeaveNoOutput) {
    const std::string folder = m_dir.mkdir("out"), output = folder + "/rec.wav";
    const std::string note = hosttest::StandardMidiFile(96, {{{0, {0x90, 60, 100}}}});
    const std::string cut = m_dir.write("cut.mid", note.substr(0, note.size() - 3));
    const std::string text = m_dir.write("text.mid", "not a MIDI file at all\n");
    // A track without its end-of-track event stops Debian's libsmf with an assertion.
    std::string endless = note;
    endless.resize(endless.size() - 4);
    endless[21] = char(endless[21] - 4);
    const std::string damaged = m_dir.write("damaged.mid", endless);
    const std::string empty = m_dir.path() + "/empty.wav", at48k = m_dir.path() + "/48k.wav";
    WriteWav(empty, 2, kRate, 0, Saw);
    WriteWav(at48k, 2, 48000, 100, Saw);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {{"--osc-offset", "101"}, 2, "--osc-offset must be between 0 and 100, not 101"},
        {{"--osc-offset", "two"}, 2, "--osc-offset must be a whole number, not \"two\""},
        {{"--midi", cut}, 1, "cannot read " + cut + ": it is cut short"},
        {{"--midi", text}, 1, "cannot read " + text + ": it is not a standard MIDI file"},
        {{"--midi", damaged}, 1,
         "cannot read " + damaged + ": it is damaged, and the MIDI file library stopped on it"},
        {{"--midi", folder}, 1, "cannot read " + folder + ": it is a folder"},
        {{empty}, 1, empty + " holds no audio to loop"},
        {{at48k, "--rate", "44100"}, 1, "does not resample"},
        {{"--program", "No Such Program"}, 1, "unknown program \"No Such Program\""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", output});
        // A mistake that went unnoticed would run until stopped.
        hosttest::RunOptions limited;
        limited.timeLimitSeconds = 60;
        const HostRun run = hosttest::RunHost(Run(args), limited);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(hosttest::FolderContents(folder), std::vector<std::string>{}) << c.message;
    }
    const HostRun bare = hosttest::RunHost({"run"});
    EXPECT_EQ(bare.exitCode, 2);
    EXPECT_NE(bare.err.find("give the plug-in module"), std::string::npos) << bare.err;
}

TEST(RunCommandDnsSd, PrintsTheNameTheInstanceIsPublishedUnder) {
    testsupport::ExpectPassesInsideDnsSdNamespaces("RunCommandDnsSd.InsideTheNamespaces");
}

TEST(RunCommandDnsSd, InsideTheNamespaces) {
    const char* computer = std::getenv("SORAVEL_DNSSD_INSIDE");
    if (!computer)
        GTEST_SKIP() << "runs inside dnssd_test.sh (PrintsTheNameTheInstanceIsPublishedUnder)";
    testsupport::IsolatedEnvironment env;
    const std::string name = std::string("Soravel 1.0.1 on ") + computer;
    const int port = FreePort();
    std::ofstream(env.configHome() + "/com.brannoch.soravel.json")
        << "{\"OSC Base Port\": " << port - 1 << "}\n";
    // The second instance's service takes the next name: the one printed is the one published.
    LiveHost first({"run", testsupport::SoravelModulePath(), "--osc-offset", "1"});
    EXPECT_EQ(first.lineStartingWith("  service "), "  service    \"" + name + "\" (_osc._udp)");
    LiveHost second({"run", testsupport::SoravelModulePath(), "--osc-offset", "2"});
    EXPECT_EQ(second.lineStartingWith("  service "),
              "  service    \"" + name + " #2\" (_osc._udp)");
    for (LiveHost* host : {&first, &second}) {
        host->signal(SIGTERM);
        EXPECT_EQ(host->finish().exitCode, 0);
    }
}

}  // namespace
