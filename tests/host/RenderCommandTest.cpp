// soravel-host render through the real module: files and the demo signal in, float WAV
// out, programs and overrides, and the mistakes a user makes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>

#include "HostProcess.h"
#include "support/TestSupport.h"

namespace {

using namespace hosttest;
namespace fs = std::filesystem;

constexpr int kRate = 48000;
constexpr long kFrames = 4800;  // 0.1 s: long enough to reach the delay line, quick to render

// A decaying chord, different in the two channels.
float Chord(long n, int channel) {
    const double t = double(n) / kRate;
    const double f = channel == 0 ? 220.0 : 330.0;
    // The factor 0.4 keeps the sum of both sines within 0.6, and the decay leaves about 45 percent
    // of the level at the end of the 0.1 s file.
    return float(0.4 * std::exp(-t * 8) *
                 (std::sin(2 * M_PI * f * t) + 0.5 * std::sin(2 * M_PI * 2.5 * f * t)));
}
float ChordLeftBoth(long n, int) { return Chord(n, 0); }
float ChordLeftOnly(long n, int channel) { return channel == 0 ? Chord(n, 0) : 0.0f; }

/// The value of a report row ("  peak       0.43 (-7.28 dBFS)").
std::vector<std::string> ReportRows(const std::string& out, const std::string& label) {
    std::vector<std::string> rows;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        // The last line counts even without a newline; start then lands beyond the end and stops
        // the loop.
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        // Only a line that begins with the label matches, and the blank behind it keeps a label
        // from matching a longer word that starts the same way. The search for the value begins
        // after the two leading blanks and the label, so the column padding is dropped whatever
        // its width.
        if (line.rfind("  " + label + " ", 0) == 0)
            rows.push_back(line.substr(line.find_first_not_of(' ', label.size() + 2)));
        start = end + 1;
    }
    return rows;
}

// Unless exactly one row carries the label, the answer is a text such as "(0 rows peak)", which
// fails the caller's comparison and tells in the failure output what went wrong.
std::string ReportRow(const std::string& out, const std::string& label) {
    const std::vector<std::string> rows = ReportRows(out, label);
    return rows.size() == 1 ? rows[0] : "(" + std::to_string(rows.size()) + " rows " + label + ")";
}

// Compares the floats exactly, without a tolerance, so two renders count as the same only when
// processing gave equal values; sample rate and format are left out.
bool SameSamples(const Audio& a, const Audio& b) {
    return a.channels == b.channels && a.samples == b.samples;
}

// googletest builds a new fixture for each test, so the folders, the environment object and the
// output counter start afresh. Members are constructed in the order they are declared, which puts
// m_env in place before the module path is looked up and the folders are made.
class RenderCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(m_plugin)) << "build the Soravel target first: " << m_plugin;
        m_stereo = m_inputs.path() + "/chord.wav";
        WriteWav(m_stereo, 2, kRate, kFrames, Chord);
    }

    /// Renders into a fresh output folder; answers the run and the output path.
    HostRun Render(const std::vector<std::string>& args, std::string* output = nullptr) {
        // The counter gives each render of a test its own file name, so a second render cannot
        // overwrite the first or be mistaken for it.
        const std::string path = m_outputs.path() + "/out-" + std::to_string(++m_count) + ".wav";
        std::vector<std::string> full{"render", m_plugin};
        full.insert(full.end(), args.begin(), args.end());
        full.insert(full.end(), {"-o", path});
        if (output) *output = path;
        return RunHost(full);
    }

    // A failed run is recorded with EXPECT_EQ, since ASSERT_EQ works only in functions returning
    // void; control therefore goes on to ReadAudio even then.
    Audio RenderAudio(const std::vector<std::string>& args) {
        std::string path;
        const HostRun run = Render(args, &path);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return ReadAudio(path);
    }

    testsupport::IsolatedEnvironment m_env;
    const std::string m_plugin = testsupport::SoravelModulePath();
    testsupport::TempDir m_inputs, m_outputs;
    std::string m_stereo;
    int m_count = 0;
};

TEST_F(RenderCommandTest, RendersAFileAndItsTailIntoStereoFloatWav) {
    std::string path;
    const HostRun run = Render({m_stereo, "--tail", "0.25"}, &path);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Audio out = ReadAudio(path);
    EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.sampleRate, kRate);
    // 4800 frames of input plus 12000 of tail make 16800. That is 32 blocks of 512 and 416 frames
    // more, so a length rounded up to whole blocks would fail here.
    EXPECT_EQ(out.frames(), kFrames + kRate / 4);
    EXPECT_EQ(ReportRow(run.out, "rendered"), "16800 frames: 0.10 s of input and 0.25 s of tail");
    EXPECT_EQ(ReportRow(run.out, "processing"), "48000 Hz, blocks of 512 frames");
    EXPECT_EQ(ReportRow(run.out, "program"), "0 \"Defaults\"");

    // "Defaults" mixes half the dry signal with the delayed one: something of the input is
    // there from the first block, and the reported peak is the file's.
    float peak = 0, early = 0;
    for (long n = 0; n < out.frames(); ++n)
        for (int c = 0; c < 2; ++c) {
            peak = std::max(peak, std::fabs(out.sample(n, c)));
            if (n < 512) early = std::max(early, std::fabs(out.sample(n, c)));
        }
    EXPECT_GT(early, 0.01f);
    char expected[32];
    // The row goes on with the level in dBFS, so only its start is compared. The blank after the
    // four decimals makes sure that the reported number ends there too.
    std::snprintf(expected, sizeof expected, "%.4f ", double(peak));
    EXPECT_EQ(ReportRow(run.out, "peak").rfind(expected, 0), 0u) << ReportRow(run.out, "peak");
}

TEST_F(RenderCommandTest, RendersTheDemoSignalWithoutAnInput) {
    struct Case {
        std::vector<std::string> args;
        int rate;
    };
    // The first case relies on the defaults, the second sets rate and block size. Six seconds at
    // 44100 Hz are 264600 frames, which blocks of 512 do not fill evenly, whereas 288000 frames
    // are exactly 2880 blocks of 100.
    for (const Case& c : {Case{{}, 44100}, Case{{"--rate", "48000", "--block", "100"}, 48000}}) {
        std::string path;
        const HostRun run = Render(c.args, &path);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Audio out = ReadAudio(path);
        EXPECT_EQ(out.sampleRate, c.rate);
        EXPECT_EQ(out.frames(), 6L * c.rate);  // four seconds of signal, two of tail
        EXPECT_EQ(ReportRow(run.out, "input").rfind("demo signal", 0), 0u) << run.out;
        float peak = 0;
        for (float s : out.samples) peak = std::max(peak, std::fabs(s));
        EXPECT_GT(peak, 0.1f);
    }
}

TEST_F(RenderCommandTest, MonoInputFeedsBothChannels) {
    const std::string mono = m_inputs.path() + "/mono.wav";
    const std::string twin = m_inputs.path() + "/twin.wav";
    const std::string leftOnly = m_inputs.path() + "/left.wav";
    WriteWav(mono, 1, kRate, kFrames, ChordLeftBoth);
    WriteWav(twin, 2, kRate, kFrames, ChordLeftBoth);
    WriteWav(leftOnly, 2, kRate, kFrames, ChordLeftOnly);
    const std::vector<std::string> settings{"--tail", "0.2", "--program", "Stereo Delay"};

    auto with = [&](const std::string& input) {
        std::vector<std::string> args{input};
        args.insert(args.end(), settings.begin(), settings.end());
        return RenderAudio(args);
    };
    const Audio fromMono = with(mono), fromTwin = with(twin), fromLeft = with(leftOnly);
    // Fatal, because the comparison below means little without audio: two empty results would be
    // equal as well. Expected are 4800 + 9600 = 14400 frames.
    ASSERT_EQ(fromMono.frames(), kFrames + long(0.2 * kRate));
    EXPECT_TRUE(SameSamples(fromMono, fromTwin));
    // Had the mono file fed only the left input, it would sound like this instead.
    EXPECT_FALSE(SameSamples(fromMono, fromLeft));
}

TEST_F(RenderCommandTest, SelectsAProgramByNumberOrNameBeforeTheOverrides) {
    const std::vector<std::string> tail{"--tail", "0.3"};
    auto render = [&](std::vector<std::string> args) {
        args.insert(args.begin(), m_stereo);
        args.insert(args.end(), tail.begin(), tail.end());
        return RenderAudio(args);
    };
    const Audio byNumber = render({"--program", "5"});
    const Audio byName = render({"--program", "Stereo Delay"});
    const Audio byOtherCase = render({"--program", "stereo delay"});
    const Audio defaults = render({});
    EXPECT_TRUE(SameSamples(byNumber, byName));
    EXPECT_TRUE(SameSamples(byNumber, byOtherCase));
    // Without this check, a --program option that had no effect at all would pass the two above.
    EXPECT_FALSE(SameSamples(byNumber, defaults));

    // The program comes first wherever it stands, so the override is not lost to it.
    const Audio programThenSet = render({"--program", "Hard Crush", "--set", "Mix=0"});
    const Audio setThenProgram = render({"--set", "Mix=0", "--program", "Hard Crush"});
    const Audio crush = render({"--program", "Hard Crush"});
    EXPECT_TRUE(SameSamples(programThenSet, setThenProgram));
    // If both orders lost the override, they would still equal each other; the difference from the
    // plain program shows that Mix=0 took effect.
    EXPECT_FALSE(SameSamples(programThenSet, crush));

    const HostRun run = Render({m_stereo, "--program", "13", "--tail", "0"});
    EXPECT_EQ(ReportRow(run.out, "program"), "13 \"Hard Crush\"");
}

TEST_F(RenderCommandTest, SetsParametersInNativeUnitsAndByValueName) {
    struct Case {
        std::vector<std::string> args;
        std::string shown;  // the report row: what the plug-in shows after the change
        std::string note;
    };
    // Feedback runs from 0 to 110, so 80 gives 80 / 110 = 0.727273, and 200 is brought down to 110
    // with a note while the run still succeeds. For the LFO speeds, 1 / 0.05 and 20 / 1 are both
    // 20, which puts 1 Hz halfway on a logarithmic scale. The report cuts "Env->LFO 1 Spread" to
    // 15 characters, though the option takes the full name.
    const Case cases[] = {
        {{"--set", "Feedback=80"}, "Feedback = 80.00 % (normalised 0.727273)", ""},
        {{"--set", "Mix=100"}, "Mix = Wet (normalised 1)", ""},
        {{"--set", "Mix=0"}, "Mix = Dry (normalised 0)", ""},
        {{"--set", "Mix=99.9"}, "Mix = 99.90 % (normalised 0.999)", ""},
        {{"--set", "Mix = 50 %"}, "Mix = 50.00 % (normalised 0.5)", ""},
        {{"--set", "Size=Large"}, "Size = Large", ""},
        {{"--set", "colour=INFRA-RED"}, "Colour = Infra-red (normalised 1)", ""},
        {{"--set", "Feedback Path=inner"}, "Feedback Path = Inner (normalised 1)", ""},
        // The two hertz parameters map logarithmically: 1 Hz is the middle of 0.05 … 20.
        {{"--set", "LFO 1 Speed=1"}, "LFO 1 Speed = 1.000 Hz (normalised 0.5)", ""},
        {{"--set", "LFO 2 Speed=20 Hz"}, "LFO 2 Speed = 20.00 Hz (normalised 1)", ""},
        {{"--set", "LFO 2 Speed=0.05"}, "LFO 2 Speed = 0.050 Hz (normalised 0)", ""},
        {{"--set", "Env->LFO 1 Spread=-0.5"}, "Env->LFO 1 Spre = -0.500 (normalised 0.25)", ""},
        {{"--set", "OSC Port Offset=0"}, "OSC Port Offset = Off (normalised 0)", ""},
        {{"--set", "Ducking=3.4"}, "Ducking = 3.400 dB (normalised 0.085)", ""},
        {{"--set-normalized", "Dry Mix=0.25"}, "Dry Mix = 25.00 % (normalised 0.25)", ""},
        {{"--set", "Feedback=200"},
         "Feedback = 110.0 % (normalised 1)",
         "Feedback: 200 lies outside the values shown (0.000 to 110.0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args{m_stereo, "--tail", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const HostRun run = Render(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Compares only the start of the row, which lets "Size = Large" stand without its
        // normalised value.
        EXPECT_EQ(ReportRow(run.out, "set").rfind(c.shown, 0), 0u) << ReportRow(run.out, "set");
        // A case without a note demands an empty error output, so an unexpected warning fails it
        // too; a case with a note only needs the text to occur somewhere.
        if (c.note.empty())
            EXPECT_EQ(run.err, "");
        else
            EXPECT_NE(run.err.find(c.note), std::string::npos) << run.err;
    }
}

TEST_F(RenderCommandTest, AnOverrideChangesTheSound) {
    const Audio plain = RenderAudio({m_stereo, "--tail", "0.5"});
    const Audio fed = RenderAudio({m_stereo, "--tail", "0.5", "--set", "Feedback=80"});
    EXPECT_FALSE(SameSamples(plain, fed));
}

TEST_F(RenderCommandTest, FailsWithAMessageAndLeavesNoFile) {
    const std::string garbage = m_inputs.write("garbage.wav", "RIFF but not really a wave file");
    const std::string six = m_inputs.path() + "/six.wav";
    WriteWav(six, 6, kRate, 480, [](long, int) { return 0.1f; });
    const std::string regularFile = m_inputs.write("a-file", "x");

    struct Case {
        std::string what;
        std::vector<std::string> args;  // after "render"; OUT stands for the output path
        int exitCode;
        std::string message;
    };
    const std::string P = m_plugin, IN = m_stereo;
    // Exit code 2 goes with mistakes visible in the arguments alone, 1 with those that show only
    // once the files or the plug-in are consulted.
    const Case cases[] = {
        {"unreadable input", {P, garbage, "-o", "OUT"}, 1, "cannot read " + garbage},
        {"missing input", {P, m_inputs.path() + "/none.wav", "-o", "OUT"}, 1, "No such file"},
        {"six channels", {P, six, "-o", "OUT"}, 1, "has 6 channels"},
        {"other rate", {P, IN, "-o", "OUT", "--rate", "44100"}, 1, "does not resample"},
        {"unknown program",
         {P, IN, "-o", "OUT", "--program", "Loud"},
         1,
         "unknown program \"Loud\""},
        {"program number", {P, IN, "-o", "OUT", "--program", "15"}, 1, "program 15 does not exist"},
        {"unknown parameter",
         {P, IN, "-o", "OUT", "--set", "Volume=3"},
         1,
         "unknown parameter \"Volume\""},
        {"name not shown",
         {P, IN, "-o", "OUT", "--set", "Mix=Soggy"},
         1,
         "\"Mix\" never shows \"Soggy\"; it shows numbers and Dry, Wet"},
        {"number for names",
         {P, IN, "-o", "OUT", "--set", "Size=3"},
         1,
         "\"Size\" shows names, not numbers: use one of Tiny, Small, Comfortable, Large, Very "
         "Large, Huge"},
        {"missing plug-in", {m_inputs.path() + "/none.so", IN, "-o", "OUT"}, 1, "cannot open"},
        {"output under a file", {P, IN, "-o", regularFile + "/out.wav"}, 1, "Not a directory"},
        {"output is a folder", {P, IN, "-o", "FOLDER"}, 1, "it is a folder"},
        {"no output", {P, IN}, 2, "give the output file"},
        {"malformed override",
         {P, IN, "-o", "OUT", "--set", "Feedback"},
         2,
         "needs \"Name=value\""},
        {"normalised range",
         {P, IN, "-o", "OUT", "--set-normalized", "Mix=1.5"},
         2,
         "must be between 0 and 1"},
        {"block size", {P, IN, "-o", "OUT", "--block", "0"}, 2, "--block must be between"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New for each case, so that a file left behind by one cannot show up in the check of the
        // next.
        testsupport::TempDir outputs;
        const std::string folder = outputs.mkdir("existing");
        // Render() is not used here because it supplies the module and -o itself, and some cases
        // have to replace or omit them.
        std::vector<std::string> args{"render"};
        for (const std::string& a : c.args)
            args.push_back(a == "OUT" ? outputs.path() + "/out.wav" : a == "FOLDER" ? folder : a);
        const HostRun run = RunHost(args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The folder made above is the one permitted entry, so neither a partial output nor a
        // temporary file may remain beside it.
        EXPECT_EQ(hosttest::FolderContents(outputs.path()), std::vector<std::string>{"existing"});
        // When the output path names this folder, nothing may be left inside it either.
        EXPECT_TRUE(hosttest::FolderContents(folder).empty());
    }
}

}  // namespace
