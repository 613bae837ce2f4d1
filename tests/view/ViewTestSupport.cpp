/*
 * Drives the plug-in module as a host would: it makes the effect, opens its editor in the host
 * window, feeds it audio and pointer input, and reads back pixels and logged host calls. The
 * helpers share one effect, which exists only once Instantiate has run, and those that look at the
 * editor's window need it open as well. Pointer and audio steps alternate with Idle on the test's
 * own thread.
 */
#include "ViewTestSupport.h"

#include <thread>

#include "adaptor/Preferences.h"

namespace viewtest {

constexpr int kBlock = 512;
constexpr float kRate = 44100;

host::PluginModule& SoravelModule() {
    static host::PluginModule module(testsupport::SoravelModulePath());
    return module;
}


void SoravelEditorTest::SetUp() {
    HostWindowTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(SoravelModule().isLoaded()) << SoravelModule().error();
    // The lit background holds still between frames only without its animation.
    SetPrefInt(kPrefEnableEyeCandy, 0);
}

void SoravelEditorTest::TearDown() {
    // The effect is null when the test was skipped or never made one.
    if (effect) effect->Close();
    effect.reset();
}

void SoravelEditorTest::Instantiate() {
    effect = std::make_unique<guitest::FixtureEffect>(SoravelModule());
}

void SoravelEditorTest::Open() {
    Instantiate();
    ASSERT_EQ(effect->Open(parent->AsEditorParent()), 1);
    ASSERT_NE(EditorWindow(), Window(0));
    ASSERT_TRUE(effect->IdleUntilDrawn(display->Get(), EditorWindow()));
    ASSERT_TRUE(effect->IdleUntilFramesStop(display->Get(), EditorWindow()));
}

Window SoravelEditorTest::EditorWindow() const {
    const std::vector<Window> children = parent->Children();
    return children.empty() ? 0 : children[0];
}

guitest::Picture SoravelEditorTest::Settled() {
    // ASSERT macros need a void function, so a failed wait is recorded and the picture is still
    // taken.
    EXPECT_TRUE(effect->IdleUntilDrawn(display->Get(), EditorWindow()));
    EXPECT_TRUE(effect->IdleUntilFramesStop(display->Get(), EditorWindow()));
    return guitest::Picture(display->Get(), EditorWindow());
}

std::vector<std::string> SoravelEditorTest::ScreenPoint(float x, float y) const {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display->Get(), EditorWindow(), &attributes);
    // Flips y, since X counts down from the top: in a window 430 high, y = 400 becomes 30.
    return {std::to_string(int(x)), std::to_string(int(float(attributes.height) - y))};
}

void SoravelEditorTest::PressMoveRelease(float fromX, float fromY, float toX, float toY) {
    const std::vector<std::string> from = ScreenPoint(fromX, fromY), to = ScreenPoint(toX, toY);
    guitest::Xdotool({"mousemove", "--sync", from[0], from[1]});
    effect->Idle();
    guitest::Xdotool({"mousedown", "1"});
    effect->Idle();
    // In steps, as a hand moves: every motion is a drag step.
    constexpr int kSteps = 8;
    // Starts at 1 because the pointer is already at the start; step 8 lands exactly on the target.
    for (int i = 1; i <= kSteps; ++i) {
        const float x = fromX + (toX - fromX) * float(i) / kSteps;
        const float y = fromY + (toY - fromY) * float(i) / kSteps;
        const std::vector<std::string> at = ScreenPoint(x, y);
        guitest::Xdotool({"mousemove", at[0], at[1]});
        effect->Idle();
    }
    guitest::Xdotool({"mouseup", "1"});
    effect->Idle();
}

void SoravelEditorTest::Click(float x, float y) { PressMoveRelease(x, y, x, y); }

bool SoravelEditorTest::IdleUntilEndEdit(int index) {
    return effect->IdleUntilLine(log, "host endEdit " + std::to_string(index));
}

std::vector<float> SoravelEditorTest::Automated(int index) const {
    std::vector<float> values;
    // The trailing space keeps index 1 from matching lines of index 18.
    const std::string prefix = "host automate " + std::to_string(index) + " ";
    for (const std::string& line : guitest::Matching(log.Lines(), prefix))
        values.push_back(std::stof(line.substr(prefix.size())));
    return values;
}

void SoravelEditorTest::Process(float (*signal)(long frame, int channel), double seconds) {
    std::vector<float> inLeft(kBlock), inRight(kBlock), outLeft(kBlock), outRight(kBlock);
    float* inputs[2] = {inLeft.data(), inRight.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    // Rounds up past the requested time, with at least one block: 0.05 s is 2205 frames, or 4.3
    // blocks, so 5 are run.
    const long blocks = long(seconds * kRate / kBlock) + 1;
    for (long b = 0; b < blocks; ++b) {
        for (int i = 0; i < kBlock; ++i) {
            // The frame number runs on across blocks but restarts at 0 with each call of Process.
            inLeft[size_t(i)] = signal(b * kBlock + i, 0);
            inRight[size_t(i)] = signal(b * kBlock + i, 1);
        }
        effect->Plugin().process(inputs, outputs, kBlock);
        effect->Idle();
    }
}

}  // namespace viewtest
