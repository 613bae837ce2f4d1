/*
 * Plays the host and the user for the controls' tests. Setting up opens the effect's editor in the
 * host window, waits for its first frame and settles. Gestures go through the X server and reach
 * the editor as the effect idles, so a test gestures, idles until the log shows the result, then
 * reads the values out of it. Clearing the log separates one case from the next.
 */
#include "ControlsTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "support/XvfbServer.h"

namespace controlstest {

using namespace guitest;

namespace {
// Nothing is drawn or tracked at this surface point.
constexpr float kEmptyX = 990, kEmptyY = 490;
}  // namespace

// Screen y runs down and surface y up, so surface (70, 310) becomes screen (70, 1890).
std::vector<std::string> MoveTo(float surfaceX, float surfaceY) {
    return {"mousemove", std::to_string(int(surfaceX)), std::to_string(int(float(kScreenHeight) - surfaceY))};
}

host::PluginModule& ControlsModule() {
    static host::PluginModule module(testsupport::FixtureModulePath("ControlsTestEffect"));
    return module;
}

std::vector<float> Automated(const std::vector<std::string>& lines, int index) {
    std::vector<float> values;
    // The space after the index keeps parameter 1 from matching the lines of parameter 13.
    const std::string prefix = "host automate " + std::to_string(index) + " ";
    for (const std::string& line : Matching(lines, prefix)) values.push_back(std::strtof(line.c_str() + prefix.size(), nullptr));
    return values;
}

void ControlsTest::SetUp() {
    HostWindowTest::SetUp();
    // A skip or fatal failure in the base returns only from the base's own SetUp, so it is checked
    // again here.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(ControlsModule().isLoaded()) << ControlsModule().error();
    effect = std::make_unique<FixtureEffect>(ControlsModule());
    ASSERT_EQ(effect->Open(parent->AsEditorParent()), 1);
    ASSERT_EQ(parent->Children().size(), 1u);
    child = parent->Children()[0];
    ASSERT_TRUE(effect->IdleUntilTrue([&] { return FramesOf(display->Get(), child).finished >= 1; }));
    Settle();
}

void ControlsTest::TearDown() {
    // Null if SetUp stopped early. The editor goes before the window it was opened in, and that
    // before the display connection.
    if (effect) effect->Close();
    effect.reset();
    parent.reset();
    display.reset();
    if (testsupport::PrivateXServer().Running()) Xdotool({"mousemove", "1300", "100"});
}

void ControlsTest::Settle() {
    // Once the server has the pointer there, idling the editor's own connection finds
    // whatever the server queued for it before (xdotool alone may exit earlier).
    ASSERT_TRUE(MovePointer(display->Get(), int(kEmptyX), int(float(kScreenHeight) - kEmptyY)));
    for (int i = 0; i < 5; ++i) effect->Idle();
    log.Clear();
}

float ControlsTest::Normalised(int index) const { return effect->Plugin().getParameter(index); }

void ControlsTest::HostSets(int index, float normalised) {
    effect->Plugin().setParameter(index, normalised);
    effect->Idle();
    log.Clear();
}

void ControlsTest::Drag(const std::vector<std::pair<float, float>>& points, const std::vector<std::string>& keys) {
    Xdotool(MoveTo(points.front().first, points.front().second));
    for (const std::string& key : keys) Xdotool({"keydown", key});
    Xdotool({"mousedown", "1"});
    // With a single point nothing moves between press and release, which makes a click; points
    // must not be empty.
    for (size_t i = 1; i < points.size(); ++i) Xdotool(MoveTo(points[i].first, points[i].second));
    Xdotool({"mouseup", "1"});
    for (const std::string& key : keys) Xdotool({"keyup", key});
}

void ControlsTest::Click(float x, float y, const std::vector<std::string>& keys) { Drag({{x, y}}, keys); }

bool ControlsTest::IdleUntilEdits(int index, int n) {
    const std::string end = "host endEdit " + std::to_string(index);
    // Counts over the whole log since it was last cleared, so gestures that ended before this call
    // count towards n.
    return effect->IdleUntil(log, [&](const auto& lines) {
        int count = 0;
        for (const std::string& line : lines) count += line == end;
        return count >= n;
    });
}

}  // namespace controlstest
