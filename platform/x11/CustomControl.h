// A custom control in the host's window: an X child window of the parent, of a registered
// class (whose name becomes the window's WM_CLASS), with the caller's visual and a colormap
// of its own. It turns the X events of its window into toolbox events: a press of button 1
// into a control click for the class handler; pointer moves into mouse entered and exited
// events of its tracking regions, or, during a gesture, into reports to the mouse tracker;
// expose, configure, map and focus changes into window events; keys into raw key downs for
// the window's target, passing on to the parent window every key nobody handled.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Point.h"
#include "platform/Rect.h"
#include "platform/x11/EventTarget.h"
#include "platform/x11/HostWindow.h"
#include "platform/x11/MouseTrackingRegion.h"

union _XEvent;

namespace Wz {

class MouseTracker;
class ToolboxObjectClass;
struct WindowVisual;

class CustomControl {
public:
    /// Interface thread, like every operation here. The window is width × height (at least
    /// 1 × 1) at (x, y) of the parent and not yet shown; Exists() says whether the server
    /// created it (a message on stderr says why not).
    CustomControl(HostWindow& window, const ToolboxObjectClass& objectClass, int x, int y,
                  int width, int height, const WindowVisual& visual);
    /// Destroys the window unless the server already has, ends tracking without a report and
    /// releases every region.
    ~CustomControl();
    CustomControl(const CustomControl&) = delete;
    CustomControl& operator=(const CustomControl&) = delete;

    bool Exists() const { return m_window != 0; }
    HostWindow::WindowId Window() const { return m_window; }
    EventTarget& Target() { return m_target; }
    /// Maps the window.
    void Show();

    // ---- tracking regions: rectangles in the control's coordinates -------------------
    MouseTrackingRegion* CreateMouseTrackingRegion(const Rect& rect, MouseTrackingRegionID id,
                                                   void* refCon, EventTarget* target);
    void ReleaseMouseTrackingRegion(MouseTrackingRegion* region);

    // ---- mouse gestures ---------------------------------------------------------------
    /// From the control click's handler: the gesture's pointer events go to the tracker until
    /// it has had its released report. Region crossings wait until then. False when a gesture
    /// is running already.
    bool TrackMouse(MouseTracker* tracker);
    /// Ends a gesture without a report.
    void StopTrackingMouse() { m_tracker = nullptr; }

    // ---- keys and focus ----------------------------------------------------------------
    /// Keys reach this window from now on, wherever the pointer is.
    void TakeInputFocus();
    /// While wanted, key presses are raw key downs for the window's target.
    void SetKeyEventsWanted(bool wanted);
    /// If this window has the input focus, it goes back to the host's top-level window.
    void ReturnInputFocus();

    /// From HostWindow::DispatchEvents: an event of this control's window.
    void HandleXEvent(const _XEvent& event);

private:
    void Track(int x, int y, unsigned int state, bool released);
    void SetPointer(int x, int y, bool inside);
    void UpdateRegions();
    void SendRegionEvent(MouseTrackingRegion* region, uint32_t kind);
    void SendWindowEvent(uint32_t kind, uint32_t attributes = 0);
    void HandleFocusOut(const _XEvent& event);
    void HandleKey(const _XEvent& event);
    void ForwardKey(const _XEvent& event);
    bool HasInputFocus() const;
    bool Talking() const;

    HostWindow& m_hostWindow;
    HostWindow::WindowId m_window = 0;
    unsigned long m_colormap = 0;
    bool m_destroyedByServer = false;
    int m_x, m_y, m_width, m_height;
    bool m_keyEventsWanted = false;
    EventTarget m_target;
    std::vector<std::unique_ptr<MouseTrackingRegion>> m_regions;  // creation order
    MouseTracker* m_tracker = nullptr;
    Point m_pointer;
    bool m_pointerInside = false;
    unsigned int m_pointerState = 0;  // X modifier state of the gesture's last report
    std::bitset<256> m_forwardedKeys;  // key codes whose press went to the parent
};

}  // namespace Wz
