// The effect's view from construction to destruction: made with the effect without a display
// and without a connection to the X server, its size known before the editor opens, opened
// again after a close, and closed by the effect's own destruction when the host never closed
// it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "DefaultLayout.h"
#include "ScriptedEditorSupport.h"
#include "ViewTestSupport.h"
#include "host/ProcFs.h"

namespace {

using namespace viewtest;
using editortest::EditorSize;

class ViewLifecycle : public SoravelEditorTest {};

TEST_F(ViewLifecycle, AHostScanningWithoutADisplaySeesTheEditorAndItsSize) {
    const std::string saved = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    Instantiate();
    setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_TRUE(effect->Plugin().effect()->flags & effFlagsHasEditor);
    EXPECT_EQ(EditorSize(effect->Plugin()), std::make_pair(kWidth, kHeight));
}

TEST_F(ViewLifecycle, ConstructionMakesNoConnectionToTheXServer) {
    const auto before = host::procfs::Descriptors();
    Instantiate();
    EXPECT_EQ(EditorSize(effect->Plugin()), std::make_pair(kWidth, kHeight));
    const std::string added = host::procfs::Added(before, host::procfs::Descriptors());
    EXPECT_EQ(added.find("socket:"), std::string::npos) << added;
}

TEST_F(ViewLifecycle, TheEditorOpensAgainAfterAClose) {
    Open();
    effect->Close();
    XSync(display->Get(), False);
    EXPECT_TRUE(parent->Children().empty());
    ASSERT_EQ(effect->Open(parent->AsEditorParent()), 1);
    ASSERT_NE(EditorWindow(), Window(0));
    EXPECT_TRUE(effect->IdleUntilDrawn(display->Get(), EditorWindow()));
}

TEST_F(ViewLifecycle, DestroyingTheEffectWithItsEditorOpenClosesItFirst) {
    // A sanitizer's runtime starts a thread of its own with the process's first: before the
    // count.
    std::thread([] {}).join();
    const guitest::Footprint before = guitest::FootprintOf(*parent);
    Open();
    // Audio and an open editor when the host lets go of the effect without effEditClose.
    effect->Plugin().setParameter(kFeedback, 0.5f);
    effect.reset();
    XSync(display->Get(), False);
    EXPECT_TRUE(parent->Children().empty());
    // The effect's threads (the render task, the OSC tasks) and descriptors went with it.
    std::string left;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do left = guitest::Difference(before, guitest::FootprintOf(*parent));
    while (!left.empty() && std::chrono::steady_clock::now() < limit);
    EXPECT_EQ(left, "");
}

}  // namespace
