// The toolbox event vocabulary the editor's manager is written against (event classes and
// kinds of windows, controls, mice and keyboards, with the parameters each kind carries),
// produced on X11 by HostWindow and CustomControl.
#pragma once

#include <cstdint>

#include "platform/Point.h"

namespace Wz {

class MouseTrackingRegion;

constexpr uint32_t EventCode(const char (&c)[5]) {
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
           (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3]));
}

// Event classes.
constexpr uint32_t kEventClassControl = EventCode("cntl");
constexpr uint32_t kEventClassMouse = EventCode("mous");
constexpr uint32_t kEventClassKeyboard = EventCode("keyb");
constexpr uint32_t kEventClassWindow = EventCode("wind");

// Kinds of the window class.
constexpr uint32_t kEventWindowDrawContent = 2;
constexpr uint32_t kEventWindowActivated = 5;
constexpr uint32_t kEventWindowShowing = 22;
constexpr uint32_t kEventWindowHiding = 23;
constexpr uint32_t kEventWindowShown = 24;
constexpr uint32_t kEventWindowHidden = 25;
constexpr uint32_t kEventWindowBoundsChanged = 27;
constexpr uint32_t kEventWindowFocusRelinquish = 201;
// Attributes of a bounds change.
constexpr uint32_t kWindowBoundsChangeSizeChanged = 1u << 2;
constexpr uint32_t kWindowBoundsChangeOriginChanged = 1u << 3;

// Kinds of the mouse, control and keyboard classes.
constexpr uint32_t kEventMouseEntered = 8;
constexpr uint32_t kEventMouseExited = 9;
constexpr uint32_t kEventControlClick = 13;
constexpr uint32_t kEventRawKeyDown = 1;

// Keyboard modifiers as the toolbox reports them.
constexpr uint32_t kModifierCommand = 0x100;
constexpr uint32_t kModifierShift = 0x200;
constexpr uint32_t kModifierOption = 0x800;

// Handler results: anything but "not handled" ends the event's dispatch.
constexpr int32_t kEventHandled = 0;
constexpr int32_t kEventNotHandled = -9874;

struct EventTypeSpec {
    uint32_t eventClass;
    uint32_t eventKind;
};

struct PlatformEvent {
    uint32_t eventClass = 0;
    uint32_t eventKind = 0;
    /// Control click: the pointer in the control's coordinates (x right, y down), which are
    /// the "global" coordinates of this platform.
    Point mouseLocation;
    /// Control click and raw key down: kModifier… bits.
    uint32_t keyModifiers = 0;
    /// Bounds changed: kWindowBoundsChange… bits.
    uint32_t attributes = 0;
    /// Mouse entered and exited: the region the pointer crossed.
    MouseTrackingRegion* region = nullptr;
    /// Raw key down: the characters the key produces (at most two bytes).
    char characters[2] = {};
    int characterCount = 0;

    bool Is(uint32_t cls, uint32_t kind) const { return eventClass == cls && eventKind == kind; }
};

}  // namespace Wz
