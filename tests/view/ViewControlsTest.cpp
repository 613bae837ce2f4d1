// Every kind of control of the default editor driven with real X input, and what the host
// hears: an edit gesture (begin, automation, end) for each change a control makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "DefaultLayout.h"
#include "ViewTestSupport.h"

namespace {

using namespace viewtest;
using guitest::Find;
using guitest::Xdotool;

class ViewControls : public SoravelEditorTest {
protected:
    void SetUp() override {
        SoravelEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Open();
        log.Clear();
    }

    /// Begin and end of an edit gesture of the parameter around its automation, in order.
    void ExpectOneGesture(int index) const {
        const std::vector<std::string> lines = log.Lines();
        const std::string n = std::to_string(index);
        const int begin = Find(lines, "host beginEdit " + n);
        const int end = Find(lines, "host endEdit " + n, std::max(begin, 0));
        ASSERT_GE(begin, 0) << "no beginEdit " << n;
        ASSERT_GT(end, begin) << "no endEdit " << n << " after the beginEdit";
        for (int i = begin + 1; i < end; ++i)
            EXPECT_TRUE(lines[size_t(i)].rfind("host automate " + n + " ", 0) == 0 ||
                        lines[size_t(i)].rfind("host ", 0) != 0)
                << lines[size_t(i)];
    }
};

TEST_F(ViewControls, AKnobDraggedUpFortyPixelsAddsAFifthOfItsRange) {
    // Vertical drags turn a knob through its range over 200 pixels; "Feedback" starts at 0.
    const float x = kFeedbackKnob.CentreX(), y = kFeedbackKnob.CentreY();
    PressMoveRelease(x, y, x, y + 40);
    ASSERT_TRUE(IdleUntilEndEdit(kFeedback));
    ExpectOneGesture(kFeedback);
    const std::vector<float> told = Automated(kFeedback);
    ASSERT_FALSE(told.empty());
    EXPECT_NEAR(told.back(), 0.2f, 0.02f);
    EXPECT_NEAR(effect->Plugin().getParameter(kFeedback), told.back(), 1e-4f);
}

TEST_F(ViewControls, ASliderJumpsToThePressAndHigherIsMore) {
    std::vector<float> values;
    for (const float fraction : {0.25f, 0.75f}) {
        log.Clear();
        const float y = float(kMixSlider.y0) + fraction * float(kMixSlider.y1 - kMixSlider.y0);
        Click(kMixSlider.CentreX(), y);
        ASSERT_TRUE(IdleUntilEndEdit(kMix)) << fraction;
        ExpectOneGesture(kMix);
        ASSERT_FALSE(Automated(kMix).empty());
        values.push_back(Automated(kMix).back());
        EXPECT_NEAR(values.back(), fraction, 0.12f) << fraction;
    }
    EXPECT_LT(values[0], values[1]);
}

TEST_F(ViewControls, TheSizeDropDownChoosesTheRowUnderTheRelease) {
    // Its menu opens around it with the current item (2) on the control: each row 20 pixels,
    // item 4 two rows below.
    const float x = kSizeDropDown.CentreX(), y = kSizeDropDown.CentreY();
    PressMoveRelease(x, y, x, y - 40);
    ASSERT_TRUE(IdleUntilEndEdit(kSize));
    ExpectOneGesture(kSize);
    ASSERT_FALSE(Automated(kSize).empty());
    EXPECT_FLOAT_EQ(Automated(kSize).back(), 4.0f / 5.0f);
    EXPECT_EQ(effect->Plugin().parameterDisplay(kSize), "Very Large");
}

TEST_F(ViewControls, ANumberTypedIntoAFieldIsSetInTheParametersUnits) {
    Click(kLfo1SpeedField.CentreX(), kLfo1SpeedField.CentreY());
    // Keys follow the pointer without a window manager: away from the editor they reach it
    // only through the focus the field took.
    Xdotool({"mousemove", "--sync", std::to_string(kWidth + 200), "100"});
    Xdotool({"type", "--delay", "20", "2.5"});
    Xdotool({"key", "Return"});
    ASSERT_TRUE(IdleUntilEndEdit(kLfo1Speed));
    ExpectOneGesture(kLfo1Speed);
    ASSERT_FALSE(Automated(kLfo1Speed).empty());
    // "LFO 1 Speed" runs from 0.05 to 20 Hz, logarithmically for the host.
    EXPECT_NEAR(Automated(kLfo1Speed).back(), std::log(2.5 / 0.05) / std::log(20 / 0.05), 1e-4);
    EXPECT_EQ(effect->Plugin().parameterDisplay(kLfo1Speed).rfind("2.5", 0), 0u)
        << effect->Plugin().parameterDisplay(kLfo1Speed);
}

TEST_F(ViewControls, ThePrefsButtonOpensThePreferencesDialog) {
    EXPECT_EQ(Xdotool({"search", "--name", "Soravel Preferences"}), "");
    Click(kPrefsButton.CentreX(), kPrefsButton.CentreY());
    EXPECT_TRUE(effect->IdleUntilTrue([] {
        return !Xdotool({"search", "--onlyvisible", "--name", "Soravel Preferences"}).empty();
    }));
    // Nothing of the host's parameters moved.
    EXPECT_TRUE(guitest::Matching(log.Lines(), "host automate").empty());
}

TEST_F(ViewControls, TheHostsChangesReachTheControlsWhileOpen) {
    // The host moves "Feedback" to its top; the knob's image turns, so its box changes.
    const guitest::Picture before = Settled();
    effect->Plugin().setParameter(kFeedback, 1.0f);
    const guitest::Picture after = Settled();
    EXPECT_FALSE(after.SameIn(before, kFeedbackKnob.x0, kFeedbackKnob.y0, kFeedbackKnob.x1,
                              kFeedbackKnob.y1));
    // The host's own change is not sent back to it as automation.
    EXPECT_TRUE(guitest::Matching(log.Lines(), "host automate").empty());
}

}  // namespace
