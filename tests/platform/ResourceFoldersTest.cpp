// Skins and scripts folders of the user and local domains, and bundle resources read whole.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/FileLoader.h"
#include "platform/ResourceFolders.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Fills the skins and scripts folders of both domains in an isolated environment, then checks what
// the folder functions list, which skin a name leads to and how a resource is loaded. MakeSkin
// puts a marker into a skin's gui.lua, and GuiOf reads it back through the bundle that was found,
// which tells which of several candidates won. Sorted evens out the order within one folder, which
// the file system leaves open; the order between the domains is fixed and is checked by position.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

class ResourceFoldersTest : public testing::Test {
protected:
    std::string UserSkins() const { return env.dataHome() + "/Brannoch/Soravel/Skins"; }
    std::string LocalSkins() const { return env.localData() + "/Brannoch/Soravel/Skins"; }
    // The marker lies directly in the skin folder, without the Resources level that the FileLoader
    // tests use, and GuiOf relies on the bundle finding it there.
    std::string MakeSkin(const std::string& folder, const std::string& marker) const {
        fs::create_directories(folder);
        std::ofstream(folder + "/gui.lua") << marker;
        return folder;
    }
    // A failed read gives an empty string. It equals none of the markers, so the comparison
    // reports the failure.
    static std::string GuiOf(const Wz::Bundle& bundle) {
        std::vector<char> bytes;
        return bundle.ReadResource("gui.lua", bytes) ? std::string(bytes.begin(), bytes.end()) : "";
    }

    testsupport::IsolatedEnvironment env;
};

TEST_F(ResourceFoldersTest, ApplicationSupportFolderIsTheDomainsDataFolderOrEmpty) {
    EXPECT_EQ(Wz::GetApplicationSupportFolder(Wz::kUserDomain), env.dataHome());
    EXPECT_EQ(Wz::GetApplicationSupportFolder(Wz::kLocalDomain), env.localData());
    // A folder that does not exist gives an empty string, not the path it would have had.
    setenv("SORAVEL_LOCAL_DATA", (env.dir().path() + "/missing").c_str(), 1);
    EXPECT_EQ(Wz::GetApplicationSupportFolder(Wz::kLocalDomain), "");
}

TEST_F(ResourceFoldersTest, ScriptsAreReadableLuaFilesUserDomainFirst) {
    const std::string user = env.userScripts();
    const std::string local = env.localScripts();
    // Just a.lua and b.lua qualify: the ending is case-sensitive, needs a name before it and must
    // come last, which rules out x.LUA, .lua and c.lua.bak.
    for (const char* name : {"a.lua", "b.lua", "x.LUA", ".lua", "lua", "notes.txt", "c.lua.bak"})
        std::ofstream(user + "/" + name) << "-- script";
    fs::create_directories(user + "/more.lua");                   // a folder is no script
    fs::create_symlink(user + "/missing.lua", user + "/dangling.lua");
    fs::create_symlink(user + "/a.lua", user + "/linked.lua");    // a link to a script is one
    ASSERT_EQ(mkfifo((user + "/pipe.lua").c_str(), 0600), 0);     // would block the engine
    std::ofstream(local + "/z.lua") << "-- local";

    std::vector<std::string> list{"kept"};
    Wz::GetScripts(list);
    // One entry from before, three from the user folder (a, b and the link) and one from the local
    // folder.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0], "kept") << "appends";
    EXPECT_EQ(Sorted({list[1], list[2], list[3]}),
              (std::vector<std::string>{user + "/a.lua", user + "/b.lua", user + "/linked.lua"}));
    EXPECT_EQ(list[4], local + "/z.lua") << "local domain after the user domain";
}

TEST_F(ResourceFoldersTest, MissingScriptsFoldersContributeNothing) {
    std::vector<std::string> list;
    Wz::GetScripts(list);
    EXPECT_TRUE(list.empty());
    // With no support folder the relative part is taken from the root, where nothing is.
    setenv("SORAVEL_LOCAL_DATA", (env.dir().path() + "/missing").c_str(), 1);
    Wz::GetScriptsInDomain(list, Wz::kLocalDomain);
    EXPECT_TRUE(list.empty());
}

TEST_F(ResourceFoldersTest, SkinListReportsFoldersWithoutTheBundleEnding) {
    // "Dark.bundle" is reported as "Dark". ".bundle" stays whole, since cutting the ending would
    // leave no name, and "x.bundle.old" does not end in it.
    for (const char* folder : {"Dark.bundle", ".bundle", "Plain", "x.bundle.old"})
        fs::create_directories(UserSkins() + "/" + folder);
    std::ofstream(UserSkins() + "/File.bundle") << "a plain file is ignored";
    // A link to a folder is listed like a folder, under the name of the link.
    fs::create_directory_symlink(UserSkins() + "/Plain", UserSkins() + "/Alias");
    fs::create_symlink(UserSkins() + "/loop", UserSkins() + "/loop");  // ELOOP: not there
    fs::create_directories(LocalSkins() + "/Shared.bundle");

    std::vector<std::string> list;
    Wz::GetSkinsInDomain(list, Wz::kUserDomain);
    EXPECT_EQ(Sorted(list),
              (std::vector<std::string>{".bundle", "Alias", "Dark", "Plain", "x.bundle.old"}));
    // Emptied so that the next count covers a single call: five skins of the user domain and one
    // of the local domain.
    list.clear();
    Wz::GetSkins(list);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list.back(), "Shared");
}

TEST_F(ResourceFoldersTest, SkinBundleByNamePrefersThePlainNameAndTheUserDomain) {
    MakeSkin(UserSkins() + "/Dark.bundle", "user Dark.bundle");
    MakeSkin(LocalSkins() + "/Dark", "local Dark");
    MakeSkin(LocalSkins() + "/Light.bundle", "local Light.bundle");

    // The local domain has the plain name and the user domain just the one with the ending. The
    // user's skin must still win, so the domain outranks the form of the name.
    auto dark = Wz::LocateSkinBundle("Dark");
    ASSERT_TRUE(dark);
    EXPECT_EQ(GuiOf(*dark), "user Dark.bundle") << "user domain before local";

    MakeSkin(UserSkins() + "/Dark", "user Dark");
    dark = Wz::LocateSkinBundle("Dark");
    ASSERT_TRUE(dark);
    EXPECT_EQ(GuiOf(*dark), "user Dark") << "N before N.bundle";

    auto light = Wz::LocateSkinBundle("Light");
    ASSERT_TRUE(light);
    EXPECT_EQ(GuiOf(*light), "local Light.bundle");
    EXPECT_EQ(light->Path(), LocalSkins() + "/Light.bundle");
}

TEST_F(ResourceFoldersTest, SkinNamesThatAreNotOneFolderOfTheSkinsFolderFindNothing) {
    MakeSkin(UserSkins() + "/Real.bundle", "real");
    // A complete skin beside the skins folder: "../Outside" would find it if the name were simply
    // joined to the path.
    MakeSkin(env.dataHome() + "/Brannoch/Soravel/Outside", "outside");
    std::ofstream(UserSkins() + "/File") << "not a folder";
    std::ofstream(UserSkins() + "/File2.bundle") << "not a folder either";
    // "", "." and "Real.bundle/.." all lead to the skins folder itself, which exists, so an
    // existence test alone would accept them. File and File2 cover a plain file under the bare
    // name and under the name with the ending.
    for (const char* name : {"Missing", "", ".", "..", "../Outside", "Real.bundle/..", "File", "File2"})
        EXPECT_FALSE(Wz::LocateSkinBundle(name)) << name;
    EXPECT_TRUE(Wz::LocateSkinBundle("Real.bundle")) << "the full folder name works too";
}

TEST_F(ResourceFoldersTest, FileLoaderReadsAResourceWholeOrLeavesDataNull) {
    // The length is explicit because the content has a NUL in the middle: 7 bytes, the NUL and 6
    // more make 14. Code that treats the data as a C string would see just the first 7.
    const std::string content("line 1\n\0binary", 14);
    env.dir().write("skin/Resources/gui.lua", content);
    env.dir().write("skin/Resources/empty.lua", "");
    auto bundle = Wz::Bundle::FromPath(env.dir().path() + "/skin");
    ASSERT_TRUE(bundle);

    Wz::FileLoader loaded("gui.lua", bundle.get());
    ASSERT_NE(loaded.m_data, nullptr);
    EXPECT_EQ(std::string(loaded.m_data, loaded.m_size), content);

    Wz::FileLoader empty("empty.lua", bundle.get());
    // An empty resource has data and size 0, whereas a failed load has null data and size 0.
    // Callers must therefore test m_data, not m_size.
    EXPECT_NE(empty.m_data, nullptr);
    EXPECT_EQ(empty.m_size, 0u);

    // The second name leads back to the very file loaded above, yet is refused because it climbs
    // out of the folder. The third names a folder.
    for (const char* name : {"missing.lua", "../skin/Resources/gui.lua", "Resources"}) {
        Wz::FileLoader failed(name, bundle.get());
        EXPECT_EQ(failed.m_data, nullptr) << name;
        EXPECT_EQ(failed.m_size, 0u);
    }
    Wz::FileLoader noName(nullptr, bundle.get());
    EXPECT_EQ(noName.m_data, nullptr);
}

TEST_F(ResourceFoldersTest, FileLoaderWithoutABundleUsesThePluginBundle) {
    env.dir().write("Soravel/Resources/midi.lua", "-- default script");
    const char* old = std::getenv("SORAVEL_BUNDLE");
    // Copied now, because the setenv calls may invalidate the text getenv points to. Afterwards
    // `old` serves just to tell whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("SORAVEL_BUNDLE", (env.dir().path() + "/Soravel").c_str(), 1);
    {
        Wz::FileLoader loaded("midi.lua");
        ASSERT_NE(loaded.m_data, nullptr);
        EXPECT_EQ(std::string(loaded.m_data, loaded.m_size), "-- default script");
    }
    setenv("SORAVEL_BUNDLE", (env.dir().path() + "/NoSuchBundle").c_str(), 1);
    {
        Wz::FileLoader missing("midi.lua");
        EXPECT_EQ(missing.m_data, nullptr);
    }
    // Set but empty and not set at all are different states, so each is restored in its own way.
    if (old)
        setenv("SORAVEL_BUNDLE", saved.c_str(), 1);
    else
        unsetenv("SORAVEL_BUNDLE");
}

}  // namespace
