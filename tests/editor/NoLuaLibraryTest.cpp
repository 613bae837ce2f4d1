// Without the Lua library the scripted editor still opens, without its scripted controls,
// and the process is told why once, however many editors there are.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ScriptedEditorSupport.h"

namespace {

using namespace editortest;

const char* const kChildVariable = "SORAVEL_TEST_WITHOUT_LUA";
constexpr const char* kWhy = "the editor opens without its scripted controls";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using ScriptedEditorNoLua = ScriptedEditorTest;

// Runs ChildBody in a process whose liblua5.1-c++.so.0 is a file that is no library.
TEST_F(ScriptedEditorNoLua, OpensWithoutScriptedControlsAndSaysWhyOnce) {
    if (std::getenv(kChildVariable)) GTEST_SKIP() << "this is the child";
    testsupport::TempDir dir;
    dir.write("lib/liblua5.1-c++.so.0", "not a library");
    const std::string out = dir.path() + "/out", err = dir.path() + "/err";
    const std::string command =
        "LD_LIBRARY_PATH='" + dir.path() + "/lib' " + kChildVariable + "=1 '" +
        std::filesystem::read_symlink("/proc/self/exe").string() +
        "' --gtest_filter=ScriptedEditorNoLua.ChildBody >'" + out + "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(out) << ReadFile(err);
    EXPECT_NE(ReadFile(out).find("[  PASSED  ] 1 test"), std::string::npos) << ReadFile(out);
    EXPECT_EQ(Occurrences(ReadFile(err), kWhy), 1) << ReadFile(err);
}

TEST_F(ScriptedEditorNoLua, ChildBody) {
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "runs in the child of OpensWithoutScriptedControlsAndSaysWhyOnce";
    InstallSkin(env, "function createUI() log('createUI ran') end");
    for (int instance = 0; instance < 2; ++instance) {
        guitest::FixtureEffect effect(ScriptedModule());
        EXPECT_EQ(EditorSize(effect.Plugin()), std::make_pair(1, 1));
        ASSERT_EQ(effect.Open(parent->AsEditorParent()), 1);
        ASSERT_EQ(parent->Children().size(), 1u);
        EXPECT_TRUE(effect.IdleUntilDrawn(display->Get(), parent->Children()[0]));
        effect.Close();
    }
    EXPECT_EQ(guitest::Find(log.Lines(), "createUI ran"), -1);
}

}  // namespace
