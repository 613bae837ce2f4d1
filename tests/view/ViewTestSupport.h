// What the tests of the effect's own editor share: the real module (Soravel.so) loaded once
// and driven through its entry point as a host drives it, in a host window of the default
// layout's size on the private X server, with real pointer and key input, the values the
// host is told and the pixels of settled frames.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"

namespace viewtest {

// The default layout's surface (resources/gui.lua.in).
constexpr int kWidth = 880;
constexpr int kHeight = 430;

/// The built plug-in module, loaded once per test program.
host::PluginModule& SoravelModule();


/// A box of the surface, x0 <= x < x1, y0 <= y < y1.
struct Box {
    int x0, y0, x1, y1;
    float CentreX() const { return 0.5f * float(x0 + x1); }
    float CentreY() const { return 0.5f * float(y0 + y1); }
};

/// The parameters' indices, as the effect numbers them.
enum Parameter {
    kMix = 0,
    kDryMix = 1,
    kSize = 2,
    kDelayTime = 3,
    kFeedback = 5,
    kLfo1Speed = 8,
    kOscPortOffset = 18,
};

/// The private X server, a host window of the default layout's size, constant redraw off,
/// the machine's fonts, and the real module's effect (made by Open).
class SoravelEditorTest : public guitest::HostWindowTest {
protected:
    SoravelEditorTest() : HostWindowTest(0, 0, kWidth, kHeight) {}
    void SetUp() override;
    void TearDown() override;

    /// Makes the effect (an instance as a host makes it) without opening its editor.
    void Instantiate();
    /// Instantiate, then opens the editor in the host window and waits for a settled frame.
    void Open();
    /// The editor's window inside the host window; 0 when there is none.
    Window EditorWindow() const;
    /// A settled frame of the editor's window.
    guitest::Picture Settled();
    /// A surface point (y up) of the open editor as xdotool's screen point: the host window
    /// sits at (0, 0), the editor at its top-left corner.
    std::vector<std::string> ScreenPoint(float x, float y) const;
    /// A press of button 1 at one surface point, motion in steps to the other, the release
    /// there; the editor idles between the steps.
    void PressMoveRelease(float fromX, float fromY, float toX, float toY);
    void Click(float x, float y);
    /// Idles until the host has heard an end of edit of the parameter; false after 10 s.
    bool IdleUntilEndEdit(int index);
    /// The normalised values the host was told for the parameter, oldest first.
    std::vector<float> Automated(int index) const;
    /// Processes the signal of each channel for about the given time, block by block, idling
    /// between blocks as a host's interface thread does meanwhile.
    void Process(float (*signal)(long frame, int channel), double seconds);

    std::unique_ptr<guitest::FixtureEffect> effect;
};

}  // namespace viewtest
