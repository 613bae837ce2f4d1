// The product's preference functions: typed reads with defaults, writes that reach the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "adaptor/Preferences.h"
#include "support/TestSupport.h"

namespace {

// Exercises reading and writing of preferences against a real JSON file in a private configuration
// folder. WriteRaw puts exact bytes there and ReadRaw shows what a write left behind, so the
// functions are checked against the file and not merely against each other. Reads that find a
// missing key or an unsuitable value give the caller's default or leave the caller's string as it
// was. Whether a problem is reported depends on what earlier reads met, so the order of writes and
// reads in the reporting tests matters.
class PreferencesTest : public testing::Test {
protected:
    std::string Path() const { return env.configHome() + "/com.brannoch.soravel.json"; }
    // The stream is a temporary, so it is flushed and closed at the end of the statement, and a
    // read right after it sees the complete file. Opening it this way also discards the old
    // content.
    void WriteRaw(const std::string& json) const { std::ofstream(Path(), std::ios::binary) << json; }
    std::string ReadRaw() const {
        std::ifstream in(Path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // GoogleTest builds a new fixture for each test, so each one gets an environment of its own.
    testsupport::IsolatedEnvironment env;
};

TEST_F(PreferencesTest, AbsentKeysGiveTheDocumentedDefaults) {
    EXPECT_EQ(GetPrefInt("OSC Base Port", kDefaultOSCBasePort), 7000);
    EXPECT_EQ(GetPrefInt("Enable eye candy", kDefaultEnableEyeCandy), 1);
    EXPECT_EQ(GetPrefInt("Enable constant redraw", kDefaultEnableConstantRedraw), 1);
    EXPECT_EQ(GetPrefInt("Enable floating tooltip", kDefaultEnableFloatingTooltip), 0);
    // GetPrefString takes no default: it leaves the string untouched when the key is absent, so
    // whatever the caller put there beforehand serves as the default.
    std::string skin = "unchanged";
    GetPrefString("Skin", skin);
    EXPECT_EQ(skin, "unchanged");
    EXPECT_STREQ(kPrefOSCBasePort, "OSC Base Port");
    EXPECT_STREQ(kPrefSkin, "Skin");
}

TEST_F(PreferencesTest, IntegersAreReadOnlyFromNumbersWithinThe32BitRange) {
    struct Case {
        const char* stored;
        int expected;
    };
    // The limits of a 32-bit int are accepted and one step beyond either of them gives the
    // default. Fractions are cut towards zero, so 7001.9 gives 7001 and -7.9 gives -7. The lowest
    // int is written as -2147483647 - 1 because 2147483648 does not fit an int before the minus is
    // applied.
    const Case cases[] = {
        {"7001", 7001},
        {"-5", -5},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 7000},
        {"-2147483649", 7000},
        {"18446744073709551615", 7000},
        {"7001.9", 7001},
        {"-7.9", -7},
        {"1e300", 7000},
        {"\"7001\"", 7000},
        {"true", 7000},
        {"null", 7000},
        {"[7001]", 7000},
        {"{\"v\": 7001}", 7000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteRaw(std::string("{\"OSC Base Port\": ") + c.stored + "}");
        EXPECT_EQ(GetPrefInt("OSC Base Port", 7000), c.expected);
    }
}

// Lines of the standard error stream written while f runs.
template <class F>
std::vector<std::string> StderrLines(F f) {
    // GoogleTest allows one capture of this stream at a time, so f must not start one itself.
    // GetCapturedStderr ends the capture.
    testing::internal::CaptureStderr();
    f();
    std::istringstream text(testing::internal::GetCapturedStderr());
    std::vector<std::string> lines;
    // Empty output gives no lines, and a newline at the very end does not add an empty one, so the
    // size is the number of messages.
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

TEST_F(PreferencesTest, AnOSCBasePortThatIsNoPortIsReportedOnceAndGivesTheDefault) {
    struct Case {
        const char* stored;  // null: the key is absent
        int expected;
        bool reported;
    };
    // Ports run from 1 to 65535, so 0, -5 and 70000 are reported although they are valid integers.
    // The bad values follow one another with no good one between them, and each must still be
    // reported: a different bad value counts as a new problem. The stored text is looked for in
    // the message as it stands, so 1e+300 needs its plus sign.
    const Case cases[] = {
        {nullptr, 7000, false}, {"7001", 7001, false}, {"1", 1, false}, {"65535", 65535, false},
        {"\"7001\"", 7000, true}, {"[7001]", 7000, true}, {"70000", 7000, true},
        {"-5", 7000, true},         {"0", 7000, true},     {"1e+300", 7000, true},
        {"null", 7000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        WriteRaw(c.stored ? std::string("{\"OSC Base Port\": ") + c.stored + "}" : "{}");
        int first = 0, second = 0;
        const auto lines = StderrLines([&] {
            first = GetPrefOSCBasePort();
            second = GetPrefOSCBasePort();  // every instance reads it: said once
        });
        EXPECT_EQ(first, c.expected);
        EXPECT_EQ(second, c.expected);
        // Has to be an ASSERT, since lines[0] is read below and must exist.
        ASSERT_EQ(lines.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_NE(lines[0].find(Path()), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find("\"OSC Base Port\""), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find(std::string(" is ") + c.stored + ","), std::string::npos) << lines[0];
        }
    }
    // Said again once it was fine in between.
    WriteRaw(R"({"OSC Base Port": -5})");
    // In the table above -5 was already reported, but other values came after it, so it is news
    // again. From here the expected counts are 1 for -5, 0 for the same file read again, 0 for the
    // good 7100, and 1 for -5 once more.
    EXPECT_EQ(StderrLines([] { GetPrefOSCBasePort(); }).size(), 1u);
    EXPECT_EQ(StderrLines([] { GetPrefOSCBasePort(); }).size(), 0u);
    WriteRaw(R"({"OSC Base Port": 7100})");
    EXPECT_EQ(StderrLines([] { EXPECT_EQ(GetPrefOSCBasePort(), 7100); }).size(), 0u);
    WriteRaw(R"({"OSC Base Port": -5})");
    EXPECT_EQ(StderrLines([] { GetPrefOSCBasePort(); }).size(), 1u);
}

TEST_F(PreferencesTest, AFileThatCannotBeUsedIsReportedOnceNamingTheFileAndTheKey) {
    // 100 opening and 100 closing brackets: balanced, but nested 100 deep. The other two texts are
    // an object without its closing brace and an array where an object is needed.
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    for (const std::string& bytes : {std::string("{\"OSC Base Port\": 7001"), std::string("[7001]"), deep}) {
        SCOPED_TRACE(bytes);
        WriteRaw(bytes);
        std::string skin = "unchanged";
        // Three reads through three functions and two keys must share one message. The first read
        // asks for the OSC base port, so that is the key the message has to name; changing the
        // order of the reads would change it.
        const auto lines = StderrLines([&] {
            EXPECT_EQ(GetPrefInt("OSC Base Port", 7000), 7000);
            GetPrefString("Skin", skin);
            EXPECT_EQ(GetPrefOSCBasePort(), 7000);
        });
        EXPECT_EQ(skin, "unchanged");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(Path()), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("\"OSC Base Port\""), std::string::npos) << lines[0];
        // A good file in between: the next problem is said again.
        WriteRaw("{}");
        EXPECT_EQ(StderrLines([] { GetPrefInt("OSC Base Port", 7000); }).size(), 0u);
    }
    // The last round left a regular file here, and a directory cannot be created under a name that
    // is taken.
    std::filesystem::remove(Path());
    std::filesystem::create_directory(Path());
    const auto lines = StderrLines([] { GetPrefInt("Enable eye candy", 1); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(Path() + " is not a regular file"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"Enable eye candy\""), std::string::npos) << lines[0];
}

TEST_F(PreferencesTest, TextsAreReadOnlyFromStrings) {
    struct Case {
        const char* stored;
        std::string expected;
    };
    // The last case stores a JSON escape for one character, which must come back as its two UTF-8
    // bytes, C3 BC.
    const Case cases[] = {
        {"5", "before"},
        {"null", "before"},
        {"[\"Dark\"]", "before"},
        {"\"Dark\"", "Dark"},
        {"\"\"", ""},
        {"\"D\\u00fcnkel\"", "D\xc3\xbcnkel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteRaw(std::string("{\"Skin\": ") + c.stored + "}");
        std::string out = "before";
        GetPrefString("Skin", out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(PreferencesTest, LongTextsAreCutToAtMost1023BytesAtACharacterBoundary) {
    // Exactly at the limit: all 1023 bytes must survive.
    const std::string exact(1023, 'a');
    SetPrefString("Skin", exact);
    std::string out;
    GetPrefString("Skin", out);
    EXPECT_EQ(out, exact);

    std::string umlauts;
    for (int i = 0; i < 600; ++i) umlauts += "\xc3\xbc";  // 1200 bytes of two-byte characters
    SetPrefString("Skin", "x" + umlauts);
    GetPrefString("Skin", out);
    // The x takes 1 byte and 511 whole umlauts take 1022, which makes 1023 bytes with no character
    // split.
    EXPECT_EQ(out, "x" + umlauts.substr(0, 1022));
}

TEST_F(PreferencesTest, WritesReachTheFileAtOnceAndReadsSeeOtherWriters) {
    SetPrefInt("OSC Base Port", 7100);
    SetPrefString("Skin", "Dark");
    // Parses the file itself instead of asking GetPrefInt, so the values must be on disk by the
    // time the setters have returned.
    const auto doc = nlohmann::json::parse(ReadRaw());
    EXPECT_TRUE(doc["OSC Base Port"].is_number_integer());
    EXPECT_EQ(doc["OSC Base Port"], 7100);
    EXPECT_EQ(doc["Skin"], "Dark");
    // The default of 0 differs from the stored value, so a fallback could not pass for a
    // successful read.
    EXPECT_EQ(GetPrefInt("OSC Base Port", 0), 7100);

    // Nothing is cached: what another process wrote is what the next read answers.
    WriteRaw(R"({"OSC Base Port": 8000})");
    EXPECT_EQ(GetPrefInt("OSC Base Port", 0), 8000);
}

TEST_F(PreferencesTest, FailedWritesAreReportedAndKeepTheOldValue) {
    SetPrefString("Skin", "old");
    testing::internal::CaptureStderr();
    // The byte FF does not occur in valid UTF-8, so this text cannot be stored as a JSON string.
    SetPrefString("Skin", "not UTF-8 \xff");
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("could not save the preference \"Skin\""), std::string::npos) << report;
    std::string out;
    GetPrefString("Skin", out);
    // Reading the old value back shows that the failed write did not empty or truncate the file.
    EXPECT_EQ(out, "old");

    const std::string file = env.dir().write("plain", "x");
    // The parent of this folder is a regular file, so the folder cannot be created and the save
    // must fail. It takes effect here because the variable is looked up again by the calls below.
    setenv("XDG_CONFIG_HOME", (file + "/config").c_str(), 1);
    testing::internal::CaptureStderr();
    SetPrefInt("OSC Base Port", 7100);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("could not save"), std::string::npos);
    // Getting the default and not 7100 shows that a value which could not be saved is not kept in
    // memory either.
    EXPECT_EQ(GetPrefInt("OSC Base Port", 7000), 7000);
}

}  // namespace
