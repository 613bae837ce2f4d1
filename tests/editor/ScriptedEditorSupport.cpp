/*
 * Writes a Lua script into a test skin, opens the fixture's editor on it, and gives tests ways to
 * read the results. OpenWith drives the sequence: InstallSkin puts the prelude and script on disk
 * and selects the skin, then a new effect opens its editor in the host window. Script results come
 * back through the event log, error reports through StdoutCapture.
 */
#include "ScriptedEditorSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "adaptor/Preferences.h"
#include "platform/vst/AEffect.h"

namespace editortest {

namespace {

constexpr const char* kPrelude = R"lua(
function log(...)
  local parts = {}
  for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
  local file = io.open(os.getenv("SORAVEL_GUI_TEST_LOG"), "a")
  file:write(table.concat(parts, " "), "\n")
  file:close()
end
function try(name, f, ...)
  local ok, err = pcall(f, ...)
  if ok then log(name, "ok") else log(name, "error", (tostring(err):gsub("^[^:]*:%d+: ", ""))) end
end
function getWindowSize() return 400, 300 end
)lua";

}  // namespace

host::PluginModule& ScriptedModule() {
    static host::PluginModule module(testsupport::FixtureModulePath("ScriptedEditorTestEffect"));
    return module;
}

void InstallSkin(const testsupport::IsolatedEnvironment& env, const std::string& script) {
    const std::filesystem::path skin = env.dataHome() + "/Brannoch/Soravel/Skins/test";
    std::filesystem::create_directories(skin);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // skin is selected.
    std::ofstream(skin / "gui.lua", std::ios::trunc) << kPrelude << script;
    SetPrefString(kPrefSkin, "test");
}

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
}

StdoutCapture::~StdoutCapture() { Take(); }

std::string StdoutCapture::Take() {
    if (!m_taking) return {};
    // Cleared first so that the destructor, or a second call, returns empty instead of ending a
    // capture twice.
    m_taking = false;
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::pair<int, int> EditorSize(const host::Plugin& plugin) {
    ERect* rect = nullptr;
    if (plugin.dispatch(effEditGetRect, 0, 0, &rect) == 0 || !rect) return {-1, -1};
    return {rect->right - rect->left, rect->bottom - rect->top};
}

std::vector<std::string> ScriptLines(const std::vector<std::string>& lines) {
    std::vector<std::string> result;
    for (const std::string& line : lines)
        if (line.rfind("fonts ", 0) != 0 && line.rfind("built ", 0) != 0 &&
            line.rfind("group ", 0) != 0)
            result.push_back(line);
    return result;
}

int Occurrences(const std::string& output, const std::string& text) {
    int count = 0;
    // Advancing by one counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
        ++count;
    return count;
}

void ExpectReport(const std::string& output, const std::string& report) {
    if (report.empty()) {
        EXPECT_EQ(output, "");
    } else {
        EXPECT_EQ(Occurrences(output, report), 1) << output;
    }
}

void ScriptedEditorTest::SetUp() {
    HostWindowTest::SetUp();
    // A skip or fatal failure in the base only returns from the base's SetUp, so it is checked
    // here.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(ScriptedModule().isLoaded()) << ScriptedModule().error();
}

std::unique_ptr<guitest::FixtureEffect> ScriptedEditorTest::OpenWith(const std::string& script) {
    InstallSkin(env, script);
    auto effect = std::make_unique<guitest::FixtureEffect>(ScriptedModule());
    // Drops lines logged while the effect was constructed.
    log.Clear();
    EXPECT_EQ(effect->Open(parent->AsEditorParent()), 1);
    EXPECT_EQ(parent->Children().size(), 1u);
    // ASSERT macros cannot be used in a function returning a value, hence this guard.
    if (!parent->Children().empty()) {
        EXPECT_TRUE(effect->IdleUntilDrawn(display->Get(), EditorWindow()));
    }
    return effect;
}

Window ScriptedEditorTest::EditorWindow() const {
    const std::vector<Window> children = parent->Children();
    return children.empty() ? 0 : children[0];
}

}  // namespace editortest
