// Application-support and fonts folders of the three domains.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/Folders.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Google Test builds a new fixture for each test, so each one starts with its own
// IsolatedEnvironment.
class FoldersTest : public testing::Test {
protected:
    testsupport::IsolatedEnvironment env;
};

TEST_F(FoldersTest, EachDomainAndKindMapsToItsExistingFolder) {
    struct Case {
        short domain;
        Wz::FolderKind kind;
        std::string expected;
    };
    const Case cases[] = {
        {Wz::kUserDomain, Wz::FolderKind::ApplicationSupport, env.dataHome()},
        {Wz::kLocalDomain, Wz::FolderKind::ApplicationSupport, env.localData()},
        {Wz::kSystemDomain, Wz::FolderKind::ApplicationSupport, env.systemData()},
        {Wz::kUserDomain, Wz::FolderKind::Fonts, env.dataHome() + "/fonts"},
        {Wz::kLocalDomain, Wz::FolderKind::Fonts, env.localData() + "/fonts"},
        {Wz::kSystemDomain, Wz::FolderKind::Fonts, env.systemData() + "/fonts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The fonts folders are absent at first, so the look-up must fail and must not create
        // them; only after the test makes the folder is the path answered. The application-support
        // folders have to exist already.
        if (c.kind == Wz::FolderKind::Fonts) {
            EXPECT_EQ(Wz::FindFolder(c.domain, c.kind), std::nullopt) << "not created";
            EXPECT_FALSE(fs::exists(c.expected));
            fs::create_directories(c.expected);
        }
        EXPECT_EQ(Wz::FindFolder(c.domain, c.kind), c.expected);
    }
}

TEST_F(FoldersTest, UserDomainFallsBackToHomeWhenXdgDataHomeIsUnsetOrRelative) {
    // Made in advance because FindFolder answers only folders that exist. HOME is the
    // environment's own directory here.
    const std::string fallback = env.dir().mkdir(".local/share");
    // The cast gives the list a single element type; a bare nullptr beside string literals would
    // not compile. Null stands for unset, which is tested apart from the empty value.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/share"}) {
        if (value)
            setenv("XDG_DATA_HOME", value, 1);
        else
            unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(Wz::FindFolder(Wz::kUserDomain, Wz::FolderKind::ApplicationSupport), fallback)
            << (value ? value : "(unset)");
    }
}

TEST_F(FoldersTest, UnsetOverridesGiveTheStandardMachineFolders) {
    unsetenv("SORAVEL_LOCAL_DATA");
    unsetenv("SORAVEL_SYSTEM_DATA");
    // Only what exists is answered; /usr/share exists on every Debian system.
    EXPECT_EQ(Wz::FindFolder(Wz::kSystemDomain, Wz::FolderKind::ApplicationSupport), "/usr/share");
    // A machine may lack /usr/local/share, so the expected answer is taken from the file system.
    const auto local = Wz::FindFolder(Wz::kLocalDomain, Wz::FolderKind::ApplicationSupport);
    EXPECT_EQ(local, fs::is_directory("/usr/local/share") ? std::optional<std::string>("/usr/local/share")
                                                          : std::nullopt);
}

TEST_F(FoldersTest, FailsForMissingFilesUnknownDomainsAndOverlongPaths) {
    // A plain file is not a folder.
    const std::string file = env.dir().write("plain", "x");
    setenv("SORAVEL_LOCAL_DATA", file.c_str(), 1);
    EXPECT_EQ(Wz::FindFolder(Wz::kLocalDomain, Wz::FolderKind::ApplicationSupport), std::nullopt);

    setenv("SORAVEL_LOCAL_DATA", (env.dir().path() + "/missing").c_str(), 1);
    EXPECT_EQ(Wz::FindFolder(Wz::kLocalDomain, Wz::FolderKind::ApplicationSupport), std::nullopt);

    EXPECT_EQ(Wz::FindFolder(-32765, Wz::FolderKind::ApplicationSupport), std::nullopt);

    // 255 bytes is the limit the callers' buffers rely on.
    std::string base = env.dir().path() + "/";
    // Pads the path to exactly 255 bytes: a base of 20 bytes gets 235 letters. This is the longest
    // path that must still be answered.
    std::string exact = base + std::string(255 - base.size(), 'a');
    fs::create_directories(exact);
    setenv("SORAVEL_SYSTEM_DATA", exact.c_str(), 1);
    EXPECT_EQ(Wz::FindFolder(Wz::kSystemDomain, Wz::FolderKind::ApplicationSupport), exact);
    // Gives 200 + 1 + 60 = 261 bytes. The folder is really created, so its length is the only
    // reason left for the refusal, and the result must be nothing, not a shortened path.
    std::string tooLong = exact.substr(0, 200) + "/" + std::string(60, 'b');
    fs::create_directories(tooLong);
    setenv("SORAVEL_SYSTEM_DATA", tooLong.c_str(), 1);
    EXPECT_EQ(Wz::FindFolder(Wz::kSystemDomain, Wz::FolderKind::ApplicationSupport), std::nullopt);
}

TEST_F(FoldersTest, AnswersPathsWithoutATrailingSlash) {
    // Two slashes, so that removing just one would not pass.
    setenv("SORAVEL_LOCAL_DATA", (env.localData() + "//").c_str(), 1);
    EXPECT_EQ(Wz::FindFolder(Wz::kLocalDomain, Wz::FolderKind::ApplicationSupport), env.localData());
}

TEST_F(FoldersTest, ConfigHomeFollowsXdgConfigHomeOrHome) {
    EXPECT_EQ(Wz::ConfigHomeFolder(), env.configHome());
    // A relative value is ignored just like an unset one, and both lead to .config under HOME.
    setenv("XDG_CONFIG_HOME", "not/absolute", 1);
    EXPECT_EQ(Wz::ConfigHomeFolder(), env.dir().path() + "/.config");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Wz::ConfigHomeFolder(), env.dir().path() + "/.config");
}

}  // namespace
