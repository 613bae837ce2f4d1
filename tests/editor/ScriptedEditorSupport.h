// What the layout-script tests share: the fixture module whose editor a gui.lua builds, a
// test skin holding the script, the standard output that carries the "@@@ " reports, and
// the editor's size as the host asks for it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "GuiTestSupport.h"
#include "host/PluginLoader.h"
#include "support/TestSupport.h"

namespace editortest {

/// The fixture module ScriptedEditorTestEffect, loaded once per test program.
host::PluginModule& ScriptedModule();

/// Makes script, after the prelude below, the gui.lua of the skin "test" in the user's skins
/// folder and selects that skin. The prelude defines log(...) (a line of the event log, the
/// values separated by spaces), try(name, f, ...) (logs "name ok", or "name error MESSAGE"
/// without the script position) and a getWindowSize of the fixture's 400 x 300.
void InstallSkin(const testsupport::IsolatedEnvironment& env, const std::string& script);

/// Collects what is written to the standard output while it lives.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    /// Everything so far; the capture ends.
    std::string Take();

private:
    bool m_taking = true;
};

/// effEditGetRect's width and height.
std::pair<int, int> EditorSize(const host::Plugin& plugin);

/// The lines of the log that are not the fixture's "group", "fonts" and "built" lines.
std::vector<std::string> ScriptLines(const std::vector<std::string>& lines);

/// How often text occurs in output.
int Occurrences(const std::string& output, const std::string& text);
/// An empty report: output is empty; otherwise output holds the report once.
void ExpectReport(const std::string& output, const std::string& report);

/// An editor test of the fixture module with the private X server and a host window of the
/// script's 400 x 300 (HostWindowTest).
class ScriptedEditorTest : public guitest::HostWindowTest {
protected:
    void SetUp() override;
    /// Installs the script, makes an effect and opens its editor in the host window; waits
    /// for the first frame. The log then holds what createUI did.
    std::unique_ptr<guitest::FixtureEffect> OpenWith(const std::string& script);
    /// The editor's window inside the host window.
    Window EditorWindow() const;
};

}  // namespace editortest
