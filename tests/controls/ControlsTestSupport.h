// What the controls' tests play the host with: the fixture module ControlsTestEffect, whose
// 1000 × 500 editor opens in a host window at the bottom of the private server's 1400 × 2200
// screen, so that a drag can go 2000 pixels up from the lowest controls. The rest (the
// host's connection and window, xdotool, the log, pictures) is the editor tests' own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../gui/GuiTestSupport.h"

namespace controlstest {

using guitest::Xdotool;

constexpr int kSurfaceWidth = 1000;
constexpr int kSurfaceHeight = 500;
constexpr int kScreenHeight = 2200;
// The host window's top edge on the screen: a surface point (x, y) is the screen point
// (x, kScreenHeight - y).
constexpr int kWindowY = kScreenHeight - kSurfaceHeight;

/// xdotool's arguments that move the pointer to a surface point.
std::vector<std::string> MoveTo(float surfaceX, float surfaceY);

/// The fixture module, loaded once per test program.
host::PluginModule& ControlsModule();

/// The normalised values the host was told of parameter index, oldest first
/// ("host automate <index> <value>" lines).
std::vector<float> Automated(const std::vector<std::string>& lines, int index);

/// The editor of one fixture effect open in the host's window, its first frame drawn, the
/// pointer on an empty spot and the log empty; constant redraw off. Without a server it
/// skips, saying why.
class ControlsTest : public guitest::HostWindowTest {
protected:
    ControlsTest() : HostWindowTest(0, kWindowY, kSurfaceWidth, kSurfaceHeight) {}
    void SetUp() override;
    void TearDown() override;

    /// Moves the pointer off every control, to a spot where nothing is, and idles until the
    /// server has delivered what came before (a region crossing of a fence control).
    void Settle();
    /// The parameter's value as the host reads it (normalised).
    float Normalised(int index) const;
    /// Sets a parameter as a host does (normalised) and lets the editor hear it.
    void HostSets(int index, float normalised);
    /// A press at from, the pointer moved through the points, a release at the last one, with
    /// the keys (xdotool names) held from before the press to after the release.
    void Drag(const std::vector<std::pair<float, float>>& points, const std::vector<std::string>& keys = {});
    /// A click at the point, with the keys held.
    void Click(float x, float y, const std::vector<std::string>& keys = {});
    /// Idles until the host has seen the end of n edit gestures of the parameter.
    bool IdleUntilEdits(int index, int n = 1);

    std::unique_ptr<guitest::FixtureEffect> effect;
    Window child = 0;
};

}  // namespace controlstest
