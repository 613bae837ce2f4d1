// The manager's state without an X server: preferences, help ids, parameter texts and
// descriptors, edit gestures, the render bits of parameter and mouse-over changes, and the
// editor's listener outliving the manager.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "InProcessEditor.h"
#include "adaptor/Preferences.h"
#include "gui/Control.h"
#include "support/TestSupport.h"

namespace {

using guitest::HostCalls;
using guitest::InProcessEffect;
using guitest::ProbeManager;

class ManagerState : public ::testing::Test {
protected:
    // The list of host calls is shared by the whole program. SetUp runs after the members are
    // built, so this also drops whatever the effect sent during its construction.
    void SetUp() override { HostCalls().clear(); }
    testsupport::IsolatedEnvironment env;
    // Declared after env, so the effect is built inside the isolated environment and destroyed
    // before it goes.
    InProcessEffect effect;
};

TEST_F(ManagerState, ClassFlagsComeFromThePreferences) {
    {
        // The flags are static, but building a manager sets them from the preferences. This one
        // finds none stored and shows the defaults; the one below has to overwrite them.
        ProbeManager manager(&effect.Editor(), kNumParams);
        EXPECT_TRUE(Wz::Manager::ms_enableEyeCandy);
        EXPECT_TRUE(Wz::Manager::ms_enableConstantRedraw);
        EXPECT_FALSE(Wz::Manager::ms_enableTooltip);
    }
    SetPrefInt(kPrefEnableEyeCandy, 0);
    SetPrefInt(kPrefEnableConstantRedraw, 0);
    SetPrefInt(kPrefEnableFloatingTooltip, 7);  // any non-zero number is true
    ProbeManager manager(&effect.Editor(), kNumParams);
    EXPECT_FALSE(Wz::Manager::ms_enableEyeCandy);
    EXPECT_FALSE(Wz::Manager::ms_enableConstantRedraw);
    EXPECT_TRUE(Wz::Manager::ms_enableTooltip);
}

TEST_F(ManagerState, HelpStringIds) {
    ProbeManager manager(&effect.Editor(), kNumParams);
    EXPECT_EQ(manager.AddHelpString("first"), -2) << "the first id of an empty map";
    EXPECT_EQ(manager.AddHelpString("second"), -3);
    EXPECT_EQ(manager.AddHelpString("first"), -2) << "an equal text keeps its id";
    const char* const table[] = {"alpha", "beta", "gamma", nullptr};
    // The table ends at the null pointer and its entries get the ids from -2 downwards: alpha -2,
    // beta -3, gamma -4. "first" and "second" are replaced, and the next free id is -5.
    manager.SetHelpStrings(table);
    ASSERT_NE(manager.GetHelpString(-3), nullptr);
    EXPECT_EQ(*manager.GetHelpString(-2), "alpha") << "the table replaces the entries of its ids";
    EXPECT_EQ(*manager.GetHelpString(-3), "beta");
    EXPECT_EQ(*manager.GetHelpString(-4), "gamma");
    EXPECT_EQ(manager.AddHelpString("delta"), -5) << "one below the lowest id";
    EXPECT_EQ(manager.AddHelpString("beta"), -3);
    EXPECT_EQ(manager.GetHelpString(-6), nullptr);
    EXPECT_EQ(manager.GetHelpString(0), nullptr);
}

TEST_F(ManagerState, ParameterTextsAndDescriptors) {
    ProbeManager manager(&effect.Editor(), kNumParams);
    char text[Wz::Manager::kParamTextBytes];
    manager.FormatParamValue(manager.GetParam(0), text, sizeof text);
    EXPECT_STREQ(text, "50.00");
    manager.FormatParamValue(manager.GetParam(2), text, sizeof text);
    EXPECT_STREQ(text, "2") << "an index";
    char small[4];
    // Filled with a visible character so that a missing terminator would show. Four bytes hold
    // "50." and the closing zero.
    std::memset(small, '#', sizeof small);
    manager.FormatParamValue(manager.GetParam(0), small, sizeof small);
    EXPECT_STREQ(small, "50.") << "cut to the buffer";

    // An index outside the parameters, on either side, gives a descriptor with the id UINT32_MAX
    // instead of failing, and its value is formatted as an empty text.
    EXPECT_EQ(manager.GetParam(-1).GetParameterID(), UINT32_MAX);
    EXPECT_EQ(manager.GetParam(kNumParams).GetParameterID(), UINT32_MAX);
    manager.FormatParamValue(manager.GetParam(kNumParams), text, sizeof text);
    EXPECT_STREQ(text, "");
    EXPECT_STREQ(manager.GetParam(3).GetName(), "Delay Time");
}

// Counts the changes delivered to it and then handles them as a plain control does. The counter
// may be null only where no change can arrive, as in the next test.
class Bound : public Wz::Control {
public:
    Bound(Wz::Manager* m, int parameter, int* changes) : Control(m, parameter), m_changes(changes) {}
    void ParameterChange(const AudioUnitParameter& parameter, float value) override {
        ++*m_changes;
        Control::ParameterChange(parameter, value);
    }

private:
    int* m_changes;
};

TEST_F(ManagerState, NoTrackingRegionBeforeTheControlExists) {
    ProbeManager manager(&effect.Editor(), kNumParams);
    auto* control = new Bound(&manager, 0, nullptr);
    Wz::Rect rect{0, 0, 10, 10};
    EXPECT_EQ(manager.CreateTrackingRegion(control, &rect), nullptr);
    EXPECT_EQ(manager.CreateTrackingRegion(control, nullptr), nullptr);
    EXPECT_EQ(control->GetTrackingRegion(), nullptr);
    control->SetVisible(false);  // without a region only the flag changes
    EXPECT_FALSE(control->IsVisible());
}

TEST_F(ManagerState, EditGesturesCloseOnlyTheOneOpen) {
    ProbeManager manager(&effect.Editor(), kNumParams);
    manager.SetEditingParam(4);
    // Gesture 4 is the one open, so ending 5 changes nothing. The second end of 4 finds none open,
    // and -1 begins none, which leaves exactly one pair of host calls.
    manager.UnsetEditingParam(5);
    EXPECT_EQ(manager.GetEditingParam(), 4);
    manager.UnsetEditingParam(4);
    manager.UnsetEditingParam(4);
    manager.SetEditingParam(-1);
    EXPECT_EQ(manager.GetEditingParam(), -1);
    EXPECT_EQ(HostCalls(), (std::vector<std::string>{"beginEdit 4", "endEdit 4"}));
}

// Without constant redraw the render task sleeps until something changes.
TEST_F(ManagerState, ChangesWakeTheRenderTaskOnlyWithoutConstantRedraw) {
    for (const int constantRedraw : {1, 0}) {
        // Set before the manager is built, because that is when the preference is read.
        SetPrefInt(kPrefEnableConstantRedraw, constantRedraw);
        ProbeManager manager(&effect.Editor(), kNumParams);
        int changes = 0;
        auto* control = new Bound(&manager, 0, &changes);
        // Takes away the bits left from building the manager and the control. Each later call also
        // clears what it answers, so a check sees only what happened since the one before.
        manager.TakeRenderEvents();

        effect.Editor().setParameter(0, 10);
        // setParameter only queues the change. It reaches the control here, when the listener
        // delivers.
        effect.Editor().GetListener().DoCallbacks();
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(manager.TakeRenderEvents(), constantRedraw ? 0u : Wz::Manager::kRenderDraw)
            << "constant redraw " << constantRedraw;
        manager.SetMouseOverParam(0, control);
        EXPECT_EQ(manager.TakeRenderEvents(), constantRedraw ? 0u : Wz::Manager::kRenderDraw);
        EXPECT_EQ(manager.GetMouseOverParam(), 0);
        EXPECT_EQ(manager.GetMouseOverParamElement(), control);
        control->MouseExited();
        EXPECT_EQ(manager.GetMouseOverParam(), -1);
        // These explicit requests set their bits in both modes, and a single take answers the two
        // together.
        manager.NudgeGUI();
        manager.RequestRedrawLabels();
        EXPECT_EQ(manager.TakeRenderEvents(),
                  Wz::Manager::kRenderDraw | Wz::Manager::kRenderRedrawLabels);
    }
}

TEST_F(ManagerState, TheEditorsListenerOutlivesTheManager) {
    int changes = 0;
    {
        ProbeManager manager(&effect.Editor(), kNumParams);
        new Bound(&manager, 0, &changes);
        effect.Editor().setParameter(0, 10);  // queued, never delivered: the control goes
    }
    // No manager exists now, while the listener still does. Neither this change, nor the queued
    // one, nor UpdateAll may reach the control that is gone.
    effect.Editor().setParameter(0, 20);
    effect.Editor().GetListener().DoCallbacks();
    effect.Editor().GetListener().UpdateAll(&effect);
    EXPECT_EQ(changes, 0);

    ProbeManager next(&effect.Editor(), kNumParams);
    // Counts into the same variable as the first control, so a subscription left over from that
    // one would make the total 2 instead of 1.
    new Bound(&next, 0, &changes);
    effect.Editor().setParameter(0, 30);
    effect.Editor().GetListener().DoCallbacks();
    EXPECT_EQ(changes, 1) << "the next interface's controls hear their changes once";
}

}  // namespace
