// The build step that writes the layout script from its template, and the generator's
// refusal of a command line that does not name all of its files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "SkinTestSupport.h"
#include "support/TestSupport.h"

using namespace skintest;
namespace fs = std::filesystem;

namespace {

// An unopened file and an empty one both come back as "", so the comparisons with non-empty text
// below fail instead of crashing when the output is absent.
std::string ReadFile(const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// Runs CMake in script mode. The -D definitions have to stand before -P, or the script does not
// see them.
CommandResult Substitute(const std::string& templatePath, const std::string& numbersPath,
                         const std::string& outputPath) {
    return RunCommand({SORAVEL_CMAKE_COMMAND, "-DTEMPLATE=" + templatePath, "-DNUMBERS=" + numbersPath,
                       "-DOUTPUT=" + outputPath, "-P", SORAVEL_SKIN_SUBSTITUTE});
}

}  // namespace

// Takes the expected values from SkinNumbers() instead of fixed literals, so a redrawn skin with
// other sizes does not break the test.
TEST(LayoutSubstitution, FillsEveryPlaceholderFromTheSkinsNumbers) {
    testsupport::TempDir dir;
    // Lua's own @ texts (the script-error prefix) are not placeholders and stay.
    const std::string in = dir.write("gui.lua.in",
                                     "-- @@@ marks a script error; a@b is text\n"
                                     "local knob = texture(\"@KNOB_IMAGE@\")\n"
                                     "knobRenderer(knob, nil, @KNOB_REGION_X@, @KNOB_REGION_Y@, @KNOB_REGION_SIZE@)\n"
                                     "slider(p, x, y, w, h, o, @THUMB_CENTRE_X@, @THUMB_CENTRE_Y@, "
                                     "@THUMB_HALF_WIDTH@, @THUMB_HALF_HEIGHT@) -- @KNOB_REGION_SIZE@; [[x;y]]\n");
    const auto n = SkinNumbers();
    // KNOB_REGION_SIZE occurs twice, so replacing just its first occurrence fails here. The
    // semicolons and [[x;y]] are there because CMake gives both characters a meaning in lists, and
    // the text must come through unchanged.
    const std::string expected = "-- @@@ marks a script error; a@b is text\n"
                                 "local knob = texture(\"" + n.at("KNOB_IMAGE") + "\")\n"
                                 "knobRenderer(knob, nil, " + n.at("KNOB_REGION_X") + ", " + n.at("KNOB_REGION_Y") +
                                 ", " + n.at("KNOB_REGION_SIZE") + ")\n"
                                 "slider(p, x, y, w, h, o, " + n.at("THUMB_CENTRE_X") + ", " + n.at("THUMB_CENTRE_Y") +
                                 ", " + n.at("THUMB_HALF_WIDTH") + ", " + n.at("THUMB_HALF_HEIGHT") + ") -- " +
                                 n.at("KNOB_REGION_SIZE") + "; [[x;y]]\n";
    const CommandResult run = Substitute(in, SORAVEL_SKIN_NUMBERS, dir.path() + "/gui.lua");
    // Fatal, because comparing the script is pointless once the step has failed; its output gives
    // the reason.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadFile(dir.path() + "/gui.lua"), expected);
}

// Each case must fail, name the offending text in its output and leave the earlier script as it
// was.
TEST(LayoutSubstitution, RefusesWhatItCannotFillAndKeepsTheOldScript) {
    struct Case {
        const char* what;
        const char* templateText;
        const char* numbersText;
        const char* message;
    };
    // The second case mixes a known name with an unknown one, so filling part of a template must
    // still count as failure. In the third, the comment line is acceptable and the line with a
    // space in place of "=" is the one to be reported.
    const Case cases[] = {
        {"misspelt placeholder", "size = @KNOB_REGION_SIZ@\n", "KNOB_REGION_SIZE=64\n", "@KNOB_REGION_SIZ@"},
        {"one of two unknown", "a = @KNOB_REGION_SIZE@ b = @METER_DEPTH@\n", "KNOB_REGION_SIZE=64\n", "@METER_DEPTH@"},
        {"malformed numbers line", "size = @KNOB_REGION_SIZE@\n", "# fine\nKNOB_REGION_SIZE 64\n", "KNOB_REGION_SIZE 64"},
        {"empty numbers file", "size = @KNOB_REGION_SIZE@\n", "", "@KNOB_REGION_SIZE@"},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        // The output exists before the run, so a step that truncates or half writes it before
        // checking is caught below.
        const std::string out = dir.write("gui.lua", "-- the previous layout\n");
        const CommandResult run =
            Substitute(dir.write("gui.lua.in", c.templateText), dir.write("numbers.txt", c.numbersText), out);
        EXPECT_NE(run.exitCode, 0) << c.what;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << ": " << run.output;
        EXPECT_EQ(ReadFile(out), "-- the previous layout\n") << c.what;
    }
}

TEST(SkinGenerator, RefusesAnIncompleteOrUnknownListOfFiles) {
    testsupport::TempDir dir;
    const std::string knob = "knob=" + dir.path() + "/knob.png";
    const std::string numbers = "numbers=" + dir.path() + "/numbers.txt";
    // The path after "shadow=" changes with the temporary directory, so that expected message
    // stops before it. A name with an empty path is refused too.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "missing output: knob"},
        {{knob, numbers}, "missing output: knob-normals"},
        {{knob, knob}, "output named twice: knob"},
        {{"shadow=" + dir.path() + "/shadow.png"}, "not an output: 'shadow="},
        {{"knob="}, "not an output: 'knob='"},
    };
    for (const auto& [arguments, message] : cases) {
        std::vector<std::string> command{SORAVEL_SKIN_GENERATOR};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const CommandResult run = RunCommand(command);
        EXPECT_EQ(run.exitCode, 2) << message;
        EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("usage:"), std::string::npos) << run.output;
    }
    // The directory is shared by the cases, so one check after the loop covers them all.
    EXPECT_TRUE(fs::is_empty(dir.path())) << "a refused command line wrote files";
}
