// The element model without an X server: boxes, hit testing, visibility, groups, value
// conversions, notifications and ownership.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InProcessEditor.h"
#include "adaptor/ParameterMapping.h"
#include "gui/Bounds.h"
#include "gui/Control.h"
#include "gui/Group.h"
#include "gui/MultiControl.h"
#include "support/TestSupport.h"

namespace {

using guitest::HostCalls;
using guitest::InProcessEffect;
using guitest::ProbeManager;

constexpr int kMix = 0;   // Percent, 0..100, default 50
constexpr int kSize = 2;  // Indexed, 0..5, default 2

class Box : public Wz::ControlBase {
public:
    // Sets the bounds directly from two corners, the smaller coordinates first, so a test knows
    // the exact box without any drawing or layout.
    Box(Wz::Manager* m, float x0, float y0, float x1, float y1) : ControlBase(m) {
        m_bounds = Wz::Bounds(x0, y0, x1, y1);
    }
};

class BoxControl : public Wz::Control {
public:
    BoxControl(Wz::Manager* m, int parameter) : Control(m, parameter) {
        m_bounds = Wz::Bounds(0, 0, 10, 10);
    }
};

class ElementModel : public ::testing::Test {
protected:
    // The record of host calls is shared by the tests. The members below are built before SetUp
    // runs, so anything their construction reported is cleared as well.
    void SetUp() override { HostCalls().clear(); }
    testsupport::IsolatedEnvironment env;
    InProcessEffect effect;
    // Declared after the effect whose editor it uses, so it is destroyed first, together with its
    // elements.
    ProbeManager manager{&effect.Editor(), kNumParams};
};

TEST_F(ElementModel, HitTestIncludesAllFourEdgesAndNothingBeyond) {
    auto* box = new Box(&manager, 10, 20, 50, 60);  // the manager owns every element
    const struct {
        float x, y;
        bool hit;
    } cases[] = {{10, 20, true},     {50, 60, true},  {50, 20, true},   {10, 60, true},
                 {30, 40, true},     {50.01f, 40, false}, {30, 60.01f, false}, {9.99f, 40, false},
                 {30, 19.99f, false}};
    for (const auto& c : cases)
        EXPECT_EQ(box->HitTest({c.x, c.y}) == box, c.hit) << c.x << ", " << c.y;
}

TEST_F(ElementModel, GroupsHitTestInTheirOwnCoordinatesAndHiddenGroupsPassNothing) {
    Wz::Group* root = manager.GetRoot();
    auto* group = new Wz::Group(&manager);
    group->SetPosition({100, 50, 0});
    auto* first = new Box(&manager, 0, 0, 20, 20);
    auto* overlapping = new Box(&manager, 10, 10, 30, 30);
    group->AddChild(first);
    group->AddChild(overlapping);
    root->AddChild(group);

    // The group sits at 100, 50, so this point becomes 15, 15, which lies in both boxes. The next
    // one becomes 25, 25, inside the second box alone, and 15, 15 becomes -85, -35, outside both.
    EXPECT_EQ(root->HitTest({115, 65}), first) << "the first child in order wins";
    EXPECT_EQ(root->HitTest({125, 75}), overlapping);
    EXPECT_EQ(root->HitTest({15, 15}), nullptr) << "points are moved into the group's coordinates";

    first->SetVisible(false);
    // The point is 5, 5 in the group, where only the hidden first box lies.
    EXPECT_EQ(root->HitTest({105, 55}), first) << "a hidden control in a visible group is still hit";
    group->SetVisible(false);
    EXPECT_EQ(root->HitTest({125, 75}), nullptr) << "a hidden group passes no point on";
}

TEST_F(ElementModel, ChildrenTakeOnTheirGroupsVisibility) {
    auto* group = new Wz::Group(&manager);
    auto* before = new Box(&manager, 0, 0, 1, 1);
    group->AddChild(before);
    // Hidden on its own while the group is still visible. Showing the group later overrides this,
    // since the child's earlier state is not remembered.
    before->SetVisible(false);
    group->SetVisible(false);
    auto* added = new Box(&manager, 0, 0, 1, 1);
    group->AddChild(added);
    EXPECT_FALSE(added->IsVisible()) << "an element added to a hidden group is hidden";
    group->SetVisible(true);
    EXPECT_TRUE(added->IsVisible());
    EXPECT_TRUE(before->IsVisible()) << "showing the group shows a child hidden on its own too";
}

TEST_F(ElementModel, BoxesOfGroupsAndWorldBounds) {
    auto* empty = new Wz::Group(&manager);
    // An empty box is inside out, its maximum below its minimum, so its size comes out negative.
    // Floats near 2e10 lie 2048 apart, hence the wide tolerance.
    EXPECT_NEAR(empty->GetWidth(), -2e10, 1e6);
    EXPECT_NEAR(empty->GetHeight(), -2e10, 1e6);
    Wz::Bounds box;
    empty->GetWorldBounds(box);
    EXPECT_TRUE(box.IsEmpty());

    auto* outer = new Wz::Group(&manager);
    outer->SetPosition({100, 200, 0});
    auto* inner = new Wz::Group(&manager);
    inner->SetPosition({10, 20, 0});
    auto* control = new Box(&manager, 1, 2, 5, 8);
    inner->AddChild(control);
    inner->AddChild(new Box(&manager, -3, 4, 2, 30));
    outer->AddChild(inner);
    manager.GetRoot()->AddChild(outer);

    // Each group's position is added on the way up: x runs from 1 + 10 + 100 = 111 to 5 + 110 =
    // 115, and y from 2 + 20 + 200 = 222 to 8 + 220 = 228.
    Wz::Bounds world;
    control->GetWorldBounds(world);
    EXPECT_FLOAT_EQ(world.m_min.x, 111);
    EXPECT_FLOAT_EQ(world.m_min.y, 222);
    EXPECT_FLOAT_EQ(world.m_max.x, 115);
    EXPECT_FLOAT_EQ(world.m_max.y, 228);
    EXPECT_FLOAT_EQ(control->GetWidth(), 4) << "its own box, no offsets";

    // The two children together span x -3 to 5 and y 2 to 30. With the offsets 110 and 220 that
    // gives 107 to 115 and 222 to 250. The inner group's height is 30 - 2 = 28, whatever its
    // position.
    Wz::Bounds groupBox;
    outer->ExtendBounds(groupBox);  // the children's box, offset by both groups
    EXPECT_FLOAT_EQ(groupBox.m_min.x, 107);
    EXPECT_FLOAT_EQ(groupBox.m_min.y, 222);
    EXPECT_FLOAT_EQ(groupBox.m_max.x, 115);
    EXPECT_FLOAT_EQ(groupBox.m_max.y, 250);
    EXPECT_FLOAT_EQ(inner->GetHeight(), 28);
}

TEST_F(ElementModel, IntegerSnappingRoundsToTheNearestWholeValue) {
    // The value is min + n * (max - min), rounded: 0.37 of 0..4 is 1.48, so 1 and a position of
    // 0.25; 0.37 of 0..5 is 1.85, so 2 and 0.4. At 0.375 of 0..4 the exact half, 1.5, goes up to
    // 2.
    const struct {
        float min, max, n;
        float value, snapped;
    } cases[] = {{0, 4, 0.37f, 1, 0.25f},   {0, 5, 0.37f, 2, 0.4f},  {0, 4, 0.375f, 2, 0.5f},
                 {-12, 12, 0.5f, 0, 0.5f}, {0, 1, 0.49f, 0, 0},     {0, 1, 1, 1, 1},
                 {3, 3, 0.7f, 3, 0}};  // an empty range answers its minimum instead of NaN
    for (const auto& c : cases) {
        CAAUParameter parameter(&effect, kSize, 0, 0);
        // The range is overwritten for each case, so the parameter's own limits of 0 and 5 play no
        // part.
        parameter.mParamInfo.minValue = c.min;
        parameter.mParamInfo.maxValue = c.max;
        float n = c.n;
        // n goes in as the raw position and is moved to the step, so a fresh copy is needed to
        // keep c.n for the failure message.
        EXPECT_FLOAT_EQ(Wz::ControlBase::GetNormalisedAsIntegerValued(parameter, n), c.value)
            << c.min << ".." << c.max << " at " << c.n;
        EXPECT_FLOAT_EQ(n, c.snapped) << c.min << ".." << c.max << " at " << c.n;
    }
}

TEST_F(ElementModel, ControlsWriteWholeValuesOnlyWhenIntegerValued) {
    auto& size = *new BoxControl(&manager, kSize);
    auto& mix = *new BoxControl(&manager, kMix);
    EXPECT_TRUE(size.IsIntegerValued());
    EXPECT_FALSE(mix.IsIntegerValued());

    float n = 0.37f;
    // Size has the range 0..5, so 0.37 gives 1.85 and the whole value 2 is written. For Mix below,
    // the same position writes 37 unrounded and leaves n as it was.
    size.SetParamFromNormalised(size.GetParam(), n);
    EXPECT_FLOAT_EQ(effect.GetCurrentProgram()->GetParameter(kSize), 2);
    EXPECT_FLOAT_EQ(n, 0.4f) << "the control's own position lands on the step";
    n = 0.37f;
    mix.SetParamFromNormalised(mix.GetParam(), n);
    EXPECT_FLOAT_EQ(effect.GetCurrentProgram()->GetParameter(kMix), 37);
    EXPECT_FLOAT_EQ(n, 0.37f);
    ASSERT_EQ(HostCalls().size(), 2u);
    EXPECT_EQ(HostCalls()[0], "automate 2 0.400000") << "the host hears the normalised value";
    EXPECT_EQ(HostCalls()[1], "automate 0 0.370000");
}

TEST_F(ElementModel, MultiControlsAreIntegerValuedByTheirFirstParameterOnly) {
    // Covers parameters 2 and 3, so it starts at the indexed one. The other covers 0 to 2 and
    // includes Size as well, but starts at Mix, and only that first one decides.
    auto& fromSize = *new Wz::MultiControl(&manager, kSize, 2);
    auto& acrossSize = *new Wz::MultiControl(&manager, kMix, 3);
    EXPECT_TRUE(fromSize.IsIntegerValued());
    EXPECT_FALSE(acrossSize.IsIntegerValued());
}

// Counts what reaches it; a Control reads its value back from the effect.
class CountingControl : public BoxControl {
public:
    using BoxControl::BoxControl;
    void ParameterChange(const AudioUnitParameter& parameter, float value) override {
        // Counted before the call is passed on, so a notification shows up whatever the base class
        // does with it.
        ++changes;
        lastValue = value;
        BoxControl::ParameterChange(parameter, value);
    }
    int changes = 0;
    float lastValue = 0;
};

TEST_F(ElementModel, ChangesReachTheControlsBoundToTheParameter) {
    auto& mix = *new CountingControl(&manager, kMix);
    auto& size = *new CountingControl(&manager, kSize);
    auto& lfo = *new Wz::MultiControl(&manager, 8, 3);  // LFO 1 Speed (hertz), Depth, Spread

    // Written straight to the program, so the effect holds 25 and the control can be seen to read
    // that, 0.25 of 0..100, instead of the 99 sent next.
    effect.GetCurrentProgram()->SetParameter(kMix, 25);
    effect.Editor().setParameter(kMix, 99);  // the value is not used: the effect holds 25
    effect.Editor().setParameter(9, 0.5f);
    // The editor's setParameter only queues a change; the controls hear of it when the callbacks
    // are run here.
    effect.Editor().GetListener().DoCallbacks();
    EXPECT_EQ(mix.changes, 1);
    EXPECT_EQ(size.changes, 0);
    EXPECT_FLOAT_EQ(mix.GetValue(), 0.25f);
    EXPECT_FLOAT_EQ(lfo.GetValue(1), 0.5f) << "index = parameter id - the first id";
    EXPECT_FLOAT_EQ(lfo.GetValue(0), 0);
    effect.Editor().setParameter(8, 20);
    effect.Editor().GetListener().DoCallbacks();
    // Speed goes through the parameter's own mapping, so the expected position is asked of that
    // mapping instead of being worked out as a share of the range.
    EXPECT_FLOAT_EQ(lfo.GetValue(0), ParameterValueToLinear(20, 8));
}

TEST_F(ElementModel, AControlOfAParameterTheEffectLacksIsInert) {
    // The effect's ids end at kNumParams - 1, so this one does not exist. The control answers with
    // the id UINT32_MAX and has to stay silent both towards the host and when everything is
    // updated.
    auto& none = *new CountingControl(&manager, kNumParams + 3);
    EXPECT_EQ(none.GetParam().GetParameterID(), UINT32_MAX);
    none.MouseDown({1, 1}, 0);
    none.MouseUp({1, 1}, 0);
    EXPECT_TRUE(HostCalls().empty()) << "no edit gesture for a parameter that does not exist";
    effect.Editor().GetListener().UpdateAll(&effect);
    EXPECT_EQ(none.changes, 0);
}

// Points at a vector local to the test. It has to be set before a Numbered is destroyed and is
// cleared again once the manager is gone, so that it does not dangle.
std::vector<int>* g_deleted = nullptr;

class Numbered : public Wz::UIElement {
public:
    Numbered(Wz::Manager* m, int number) : UIElement(m), m_number(number) {}
    ~Numbered() override { g_deleted->push_back(m_number); }

private:
    int m_number;
};

TEST(ElementOwnership, TheManagerDeletesItsElementsInCreationOrder) {
    testsupport::IsolatedEnvironment env;
    InProcessEffect effect;
    std::vector<int> deleted;
    g_deleted = &deleted;
    {
        ProbeManager manager(&effect.Editor(), kNumParams);
        auto* group = new Wz::Group(&manager);
        // Created first but added to the group last, so creation order 1, 2 differs from the
        // group's order 2, 1. The deletions then show which of the two the manager follows, and
        // that the group does not delete its children a second time.
        auto* third = new Numbered(&manager, 1);
        auto* second = new Numbered(&manager, 2);
        group->AddChild(second);
        group->AddChild(third);
        // Belongs to no group and is kept nowhere in the test: construction alone registers it
        // with the manager, which deletes it.
        new Numbered(&manager, 3);
        EXPECT_EQ(manager.Elements().size(), 5u) << "the root group, the group and three";
        EXPECT_EQ(manager.Elements()[0], manager.GetRoot());
    }
    EXPECT_EQ(deleted, (std::vector<int>{1, 2, 3}));
    g_deleted = nullptr;
}

}  // namespace
