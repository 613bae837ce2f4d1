// The manager inside this test program, in a host's window on the private X server: its
// control's class name, window geometry, tracking regions and unknown regions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "GuiTestSupport.h"
#include "InProcessEditor.h"
#include "gui/Bounds.h"
#include "gui/Control.h"
#include "gui/Group.h"
#include "platform/x11/CustomControl.h"
#include "platform/x11/MouseTrackingRegion.h"
#include "platform/x11/ToolboxObjectClass.h"
#include "support/XvfbServer.h"

namespace {

using namespace guitest;

// A 20 by 20 control whose lower left corner is (x, y). Surface y grows upwards, so at (10, 10) in
// a window 300 high it lies between window rows 270 and 290.
class Square : public Wz::Control {
public:
    Square(Wz::Manager* m, float x, float y) : Control(m, 0) { m_bounds = Wz::Bounds(x, y, x + 20, y + 20); }
};

// The build functions receive only the manager, so they leave what they make in these globals for
// the test body. Each run of BuildSquareAndEmptyGroup overwrites both pointers.
Wz::UIElement* g_square = nullptr;
Wz::Group* g_empty = nullptr;
std::unique_ptr<Wz::ToolboxObjectClass> g_taken;

void BuildSquareAndEmptyGroup(ProbeManager& manager) {
    g_square = new Square(&manager, 10, 10);
    manager.GetRoot()->AddChild(g_square);
    g_empty = new Wz::Group(&manager);
    manager.GetRoot()->AddChild(g_empty);
}

// Takes the name the manager tries first.
void TakeTheFirstName(ProbeManager& manager) {
    char name[64];
    // The cast cuts the address to the width of int, and %d prints it signed, so the number can be
    // negative. The text has to match the manager's own format exactly, or the name taken here
    // would not stand in its way.
    std::snprintf(name, sizeof name, "com.Ornu.Wzgui%d.cntrl", int(reinterpret_cast<uintptr_t>(&manager)));
    g_taken = Wz::ToolboxObjectClass::Register(name, nullptr, nullptr, nullptr, 0);
}

class ManagerWindow : public HostWindowTest {
protected:
    // Opens the editor and pumps it until its regions exist.
    ProbeManager& Open(InProcessEffect& effect) {
        // Not an ASSERT, since those need a function that returns void and this one returns a
        // reference.
        EXPECT_TRUE(effect.Editor().open(parent->AsEditorParent()));
        // The wait is bounded: 2000 rounds of 2 ms are about 4 s of sleep, plus the time idle()
        // takes.
        for (int i = 0; i < 2000 && !effect.Editor().Probe()->RegionsMade(); ++i) {
            effect.Editor().idle();
            usleep(2000);
        }
        return *effect.Editor().Probe();
    }
};

TEST_F(ManagerWindow, ATakenClassNameMakesTheManagerCountOn) {
    InProcessEffect effect(TakeTheFirstName);
    ProbeManager& manager = Open(effect);
    // Had this registration failed, the manager would have had nothing to step over and the names
    // below would prove nothing.
    ASSERT_NE(g_taken, nullptr);
    char expected[64];
    // If the address gives 4096, the taken name ends in 4096.cntrl and the manager's must end in
    // 4097.cntrl.
    std::snprintf(expected, sizeof expected, "com.Ornu.Wzgui%d.cntrl",
                  int(reinterpret_cast<uintptr_t>(&manager)) + 1);
    EXPECT_EQ(manager.GetClassName(), expected);
    EXPECT_NE(manager.GetClassName(), g_taken->Name());
    effect.Editor().close();
    g_taken.reset();
}

TEST_F(ManagerWindow, SurfaceAndWindowCoordinates) {
    InProcessEffect effect(BuildSquareAndEmptyGroup);
    ProbeManager& manager = Open(effect);
    float bottom = 0, left = 0;
    Wz::Rect rect;
    manager.GetTopLeft(bottom, left, rect);
    EXPECT_EQ(bottom, 300);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(rect.Width(), 400);
    EXPECT_EQ(rect.Height(), 300);

    // Inputs run left, right, bottom, top, but results run left, right, top, bottom. Each
    // coordinate is cut toward zero before y is flipped: top 30.5 becomes 30, then 300 - 30 = 270,
    // where flipping first would give 269. In the third row the top is held at 32767 and flips to
    // -32467, while the flipped bottom would pass 32767 and is held there.
    const struct {
        float left, right, bottom, top;
        int l, r, t, b;
    } cases[] = {{10.7f, 20.2f, 5.9f, 30.5f, 10, 20, 270, 295},
                 {-3.7f, 0.5f, -0.9f, 2.9f, -3, 0, 298, 300},   // toward zero
                 {0, 1e10f, -1e10f, 1e10f, 0, 32767, -32467, 32767},  // 16-bit window coordinates
                 {std::nanf(""), 0, 0, 0, -32768, 0, 300, 300}};
    for (const auto& c : cases) {
        manager.BoundsToRect(c.left, c.right, c.bottom, c.top, rect);
        EXPECT_EQ(rect.left, c.l) << c.left;
        EXPECT_EQ(rect.right, c.r) << c.right;
        EXPECT_EQ(rect.top, c.t) << c.top;
        EXPECT_EQ(rect.bottom, c.b) << c.bottom;
    }
    effect.Editor().close();
}

TEST_F(ManagerWindow, RegionsFollowVisibilityAndAnEmptyGroupHasNone) {
    InProcessEffect effect(BuildSquareAndEmptyGroup);
    ProbeManager& manager = Open(effect);
    Wz::MouseTrackingRegion* region = g_square->GetTrackingRegion();
    ASSERT_NE(region, nullptr) << "made at the first draw";
    EXPECT_EQ(region->GetRect().left, 10);
    EXPECT_EQ(region->GetRect().top, 270);
    EXPECT_EQ(region->GetRect().right, 30);
    EXPECT_EQ(region->GetRect().bottom, 290);
    EXPECT_EQ(region->GetRefCon(), g_square);
    g_square->SetVisible(false);
    // Read through the pointer taken before hiding, so the test relies on the region object
    // surviving while its control is hidden.
    EXPECT_FALSE(region->IsEnabled());
    g_square->SetVisible(true);
    EXPECT_TRUE(region->IsEnabled());

    EXPECT_EQ(g_empty->GetTrackingRegion(), nullptr);
    EXPECT_EQ(manager.CreateTrackingRegion(g_empty, nullptr), nullptr)
        << "its box of +-1e10 has no rectangle";
    effect.Editor().close();
}

TEST_F(ManagerWindow, ASecondRenderTaskIsRefused) {
    InProcessEffect effect(BuildSquareAndEmptyGroup);
    ProbeManager& manager = Open(effect);
    // Capturing starts only after Open, so the exact comparison covers this one call. The render
    // task it collides with was made while the editor opened.
    testing::internal::CaptureStdout();
    manager.CreateRenderTask();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "double call to CreateRenderTask()\n");
    effect.Editor().close();
}

TEST_F(ManagerWindow, AnEventOfAnUnknownRegionIsReportedAndIgnored) {
    InProcessEffect effect(BuildSquareAndEmptyGroup);
    ProbeManager& manager = Open(effect);
    // Built directly instead of by the manager, yet carrying g_square as its reference. A manager
    // that went by the reference alone would wrongly take the square as the element under the
    // mouse.
    Wz::MouseTrackingRegion stranger({0, 0, 10, 10}, {0, 0}, g_square, nullptr);
    Wz::PlatformEvent entered;
    entered.eventClass = Wz::kEventClassMouse;
    entered.eventKind = Wz::kEventMouseEntered;
    entered.region = &stranger;
    testing::internal::CaptureStdout();
    EXPECT_EQ(manager.Control()->Target().Send(entered), Wz::kEventHandled);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "region map weirdness\n");
    EXPECT_EQ(manager.GetMouseOverElement(), nullptr);
    EXPECT_EQ(manager.GetMouseOverParam(), -1);

    // Only the region differs from the first event, so the change in outcome comes from the
    // manager knowing this one.
    entered.region = g_square->GetTrackingRegion();
    manager.Control()->Target().Send(entered);
    EXPECT_EQ(manager.GetMouseOverElement(), g_square);
    EXPECT_EQ(manager.GetMouseOverParam(), 0);
    effect.Editor().close();
}

}  // namespace
