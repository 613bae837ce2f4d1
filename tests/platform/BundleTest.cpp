// Bundles: resource folders, resource look-up that never leaves the bundle, whole-file reads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/Bundle.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope, or unsets it when value is null, and puts the
// earlier state back at the end. The environment belongs to the whole process, so objects for the
// same name must be nested.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        // The old value is copied before the change, because setenv and unsetenv may invalidate
        // the pointer getenv returned.
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals. The
    // value may be a temporary, since setenv copies it.
    const char* m_name;
    // Empty when the variable was not set, which differs from being set to "" and is restored with
    // unsetenv.
    std::optional<std::string> m_old;
};

class BundleTest : public testing::Test {
protected:
    testsupport::TempDir dir;
};

TEST_F(BundleTest, ResourcesAreTheResourcesFolderWhenThereIsOneElseTheBundleItself) {
    dir.write("withRes/Resources/gui.lua", "from resources");
    dir.write("withRes/gui.lua", "from top");
    dir.write("flat/gui.lua", "flat");

    // The trailing slash is there to show that Path() comes back without it. Both places hold a
    // gui.lua with different text, so the bytes read tell which one was chosen.
    auto withRes = Wz::Bundle::FromPath(dir.path() + "/withRes/");
    ASSERT_TRUE(withRes);
    EXPECT_EQ(withRes->Path(), dir.path() + "/withRes");
    EXPECT_EQ(withRes->ResourcesPath(), dir.path() + "/withRes/Resources");
    std::vector<char> bytes;
    ASSERT_TRUE(withRes->ReadResource("gui.lua", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "from resources");

    auto flat = Wz::Bundle::FromPath(dir.path() + "/flat");
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->ResourcesPath(), flat->Path());
    EXPECT_EQ(flat->ResourcePath("gui.lua"), dir.path() + "/flat/gui.lua");
}

TEST_F(BundleTest, OnlyReadableDirectoriesMakeBundles) {
    const std::string file = dir.write("file.bundle", "not a folder");
    EXPECT_FALSE(Wz::Bundle::FromPath(file));
    EXPECT_FALSE(Wz::Bundle::FromPath(dir.path() + "/missing"));
    EXPECT_FALSE(Wz::Bundle::FromPath(file + "/below"));  // ENOTDIR
    EXPECT_FALSE(Wz::Bundle::FromPath(""));
}

TEST_F(BundleTest, ResourceNamesNeverEscapeTheBundle) {
    dir.write("secret.txt", "outside");
    dir.write("b/Resources/sub/inner.txt", "in a sub-folder");
    dir.write("b/Resources/ok.txt", "inside");
    dir.write("b/Resources/dotted..name", "two dots inside a name are fine");
    auto bundle = Wz::Bundle::FromPath(dir.path() + "/b");
    ASSERT_TRUE(bundle);

    // Some of these name things that exist: "../../secret.txt" leads from b/Resources to the
    // outside file, and "sub/inner.txt" and "sub" are inside but are not plain file names. The
    // explicit length 11 (6 + 1 + 4) keeps the embedded NUL, where a C string would end and name
    // the real ok.txt.
    const std::string refused[] = {"", ".", "..", "../secret.txt", "../../secret.txt",
                                   "sub/inner.txt", "/etc/passwd", "sub",
                                   std::string("ok.txt\0../x", 11), "missing.txt"};
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(bundle->ResourcePath(name), std::nullopt);
        // Starts non-empty so that the check below proves a failed read clears the buffer.
        std::vector<char> bytes{'x'};
        EXPECT_FALSE(bundle->ReadResource(name, bytes));
        EXPECT_TRUE(bytes.empty());
    }
    EXPECT_EQ(bundle->ResourcePath("ok.txt"), dir.path() + "/b/Resources/ok.txt");
    EXPECT_TRUE(bundle->ResourcePath("dotted..name"));
}

TEST_F(BundleTest, ReadsBinaryContentWholeAndRefusesSpecialFiles) {
    // The length 7 must be given because the first byte is NUL; without it the string would be
    // empty. With the padding the file has 100007 bytes.
    std::string binary("\0\x01\xff\nend", 7);
    binary += std::string(100000, 'z');  // more than any single read
    dir.write("b/data.bin", binary);
    dir.write("b/empty", "");
    ASSERT_EQ(mkfifo((dir.path() + "/b/pipe").c_str(), 0600), 0);
    auto bundle = Wz::Bundle::FromPath(dir.path() + "/b");
    ASSERT_TRUE(bundle);

    std::vector<char> bytes;
    ASSERT_TRUE(bundle->ReadResource("data.bin", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), binary);
    // The vector still holds the previous file, so this also shows that a read replaces the
    // content and does not append.
    ASSERT_TRUE(bundle->ReadResource("empty", bytes));
    EXPECT_TRUE(bytes.empty());
    // A FIFO would block the reader until some writer appears.
    EXPECT_FALSE(bundle->ReadResource("pipe", bytes));
    // Calls the reader directly, so the refusal of a pipe and of a folder is tested apart from the
    // look-up of resource names.
    EXPECT_FALSE(Wz::ReadWholeFile(dir.path() + "/b/pipe", bytes));
    EXPECT_FALSE(Wz::ReadWholeFile(dir.path() + "/b", bytes));
}

TEST_F(BundleTest, PluginBundleIsTheOverrideFolderWhenSet) {
    dir.write("Soravel/Resources/gui.lua", "x");
    {
        // The inner scope ends the override before the next one is made.
        ScopedVariable v("SORAVEL_BUNDLE", (dir.path() + "/Soravel").c_str());
        auto bundle = Wz::Bundle::Plugin();
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->Path(), dir.path() + "/Soravel");
        EXPECT_EQ(bundle->ResourcesPath(), dir.path() + "/Soravel/Resources");
    }
    {
        // An override that names no folder finds nothing rather than guessing elsewhere.
        ScopedVariable v("SORAVEL_BUNDLE", (dir.path() + "/absent").c_str());
        EXPECT_FALSE(Wz::Bundle::Plugin());
    }
}

TEST_F(BundleTest, PluginBundleWithoutOverrideIsTheLoadedModulesFolderWithResources) {
    // Linked into this test program, the "module" is the program itself.
    ScopedVariable v("SORAVEL_BUNDLE", nullptr);
    // Resolves the link to the program's real path. Whether a Resources folder lies beside it
    // depends on the build layout, so the test works out which of the two results to expect.
    const std::string folder = fs::canonical("/proc/self/exe").parent_path().string();
    auto bundle = Wz::Bundle::Plugin();
    if (fs::is_directory(folder + "/Resources")) {
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->Path(), folder);
    } else {
        EXPECT_FALSE(bundle);
    }
}

}  // namespace
