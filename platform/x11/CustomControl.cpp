/*
 * Puts a child X window inside the host's window and turns its X events into PlatformEvents.
 * Clicks go to the control's own target, window and key events to the HostWindow's target, and
 * enter and exit events to the target of each tracking region. A MouseTracker registered through
 * TrackMouse receives the pointer until the gesture ends, and region updates wait until then. Keys
 * that the target does not handle are sent on to the host's window. Requests to the server depend
 * on the connection being alive, so the public operations test Talking() before making them.
 */
#include "platform/x11/CustomControl.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/x11/MouseTracker.h"
#include "platform/x11/ToolboxObjectClass.h"
#include "platform/x11/WindowVisual.h"

namespace Wz {

namespace {

// StructureNotifyMask brings the configure, map, unmap and destroy events that HandleXEvent relies
// on.
constexpr long kBaseEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask |
                                PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                                StructureNotifyMask | FocusChangeMask;
// Kept apart from the base mask because a window that selects key events stops them from
// propagating to its ancestors, here the host's window.
constexpr long kKeyEventMask = KeyPressMask | KeyReleaseMask;

// Translates only Control, Shift and Mod1; lock and button bits in the state are dropped. Control
// with Shift gives command plus shift.
uint32_t ModifiersFromState(unsigned int state) {
    uint32_t modifiers = 0;
    if (state & ControlMask) modifiers |= kModifierCommand;
    if (state & ShiftMask) modifiers |= kModifierShift;
    if (state & Mod1Mask) modifiers |= kModifierOption;
    return modifiers;
}

// X refuses a window with a zero side, so 0 becomes 1; 40000 becomes 32767, the largest signed
// 16-bit value.
int ClampedSize(int size) { return std::clamp(size, 1, 32767); }

}  // namespace

CustomControl::CustomControl(HostWindow& window, const ToolboxObjectClass& objectClass, int x,
                             int y, int width, int height, const WindowVisual& visual)
    : m_hostWindow(window), m_x(x), m_y(y), m_width(ClampedSize(width)), m_height(ClampedSize(height)) {
    // Handlers are installed before the window exists, so the target is ready for the first event.
    objectClass.InstallOn(m_target);
    Display* display = window.GetDisplay();
    XVisualInfo wanted;
    wanted.visualid = visual.visualId;
    wanted.screen = window.Screen();
    int count = 0;
    XVisualInfo* info = XGetVisualInfo(display, VisualIDMask | VisualScreenMask, &wanted, &count);
    if (!info) {
        std::fprintf(stderr, "Soravel: the screen has no visual 0x%lx; the editor shows nothing\n",
                     visual.visualId);
        return;
    }
    // The visual may differ from the parent's. X then rejects a window that inherits its colormap
    // or border from the parent, so both are given explicitly here and in the attributes.
    m_colormap = XCreateColormap(display, RootWindow(display, window.Screen()), info->visual, AllocNone);
    XSetWindowAttributes attributes;
    attributes.colormap = m_colormap;
    attributes.border_pixel = visual.borderPixel;
    attributes.event_mask = kBaseEventMask;
    const ::Window child = XCreateWindow(display, window.Parent(), x, y, unsigned(m_width),
                                       unsigned(m_height), 0, visual.depth, InputOutput,
                                       info->visual, CWColormap | CWBorderPixel | CWEventMask,
                                       &attributes);
    // The window request was the last reader of info. The array belongs to the caller of
    // XGetVisualInfo and has to be released with XFree.
    XFree(info);
    // XClassHint wants mutable char pointers, hence the local copy, which must live until
    // XSetClassHint returns.
    std::string name = objectClass.Name();
    XClassHint hint{name.data(), name.data()};
    XSetClassHint(display, child, &hint);
    // A round trip: the parent may have gone since the editor looked at it.
    XWindowAttributes created;
    if (!XGetWindowAttributes(display, child, &created)) {
        std::fprintf(stderr, "Soravel: the editor's window could not be created in the host's window\n");
        XFreeColormap(display, m_colormap);
        m_colormap = 0;
        return;
    }
    // Set only once the server has confirmed the window, because XCreateWindow returns an ID even
    // for a request that is later refused. The failing paths above return before the control is
    // registered with the HostWindow.
    m_window = child;
    window.AddControl(this);
}

CustomControl::~CustomControl() {
    // Forgets the tracker without a final call, so tearing down the control reports no release to
    // it.
    m_tracker = nullptr;
    m_regions.clear();
    // Done before the connection test: the HostWindow must drop its pointer to this control even
    // when the server can no longer be reached.
    if (m_window) m_hostWindow.RemoveControl(this);
    if (!Talking()) return;
    Display* display = m_hostWindow.GetDisplay();
    // A window that the server has already destroyed has no valid ID left to destroy. The colormap
    // is a separate resource and is freed in either case.
    if (m_window && !m_destroyedByServer) XDestroyWindow(display, m_window);
    if (m_colormap) XFreeColormap(display, m_colormap);
    // Gone from the host's window when the editor's close returns.
    XSync(display, False);
}

bool CustomControl::Talking() const { return !m_hostWindow.ConnectionLost(); }

void CustomControl::Show() {
    if (!Exists() || !Talking()) return;
    XMapWindow(m_hostWindow.GetDisplay(), m_window);
    // Xlib only queues the map request; the flush sends it without waiting for a later call.
    XFlush(m_hostWindow.GetDisplay());
}

// ---- tracking regions --------------------------------------------------------------

MouseTrackingRegion* CustomControl::CreateMouseTrackingRegion(const Rect& rect,
                                                              MouseTrackingRegionID id,
                                                              void* refCon, EventTarget* target) {
    // The control owns the region and the caller gets a plain pointer. Since the vector holds
    // unique_ptrs, that pointer survives growth of the vector and stays valid until the region is
    // released or the control goes. The order of creation decides the order of events in
    // UpdateRegions.
    m_regions.push_back(std::make_unique<MouseTrackingRegion>(rect, id, refCon, target));
    return m_regions.back().get();
}

// Sends no exit event, even with the pointer inside. A pointer that is not in the list, null
// included, removes nothing.
void CustomControl::ReleaseMouseTrackingRegion(MouseTrackingRegion* region) {
    std::erase_if(m_regions, [&](const auto& r) { return r.get() == region; });
}

void CustomControl::UpdateRegions() {
    // Changes are collected first and sent afterwards, because a handler may create or release
    // regions and so alter m_regions during a loop over it. With an outer region made before an
    // inner one, leaving both sends inner then outer, and entering both sends outer then inner.
    std::vector<MouseTrackingRegion*> exited, entered;
    for (const auto& r : m_regions) {
        if (!r->IsEnabled()) continue;
        const bool inside = m_pointerInside && r->GetRect().Contains(int(m_pointer.x), int(m_pointer.y));
        if (inside == r->PointerInside()) continue;
        // Recorded before any event goes out, so a handler that leads back into UpdateRegions does
        // not report the same change twice.
        r->SetPointerInside(inside);
        (inside ? entered : exited).push_back(r.get());
    }
    // Inner regions are made after the ones around them: leave inside out, enter outside in.
    for (auto it = exited.rbegin(); it != exited.rend(); ++it) SendRegionEvent(*it, kEventMouseExited);
    for (MouseTrackingRegion* r : entered) SendRegionEvent(r, kEventMouseEntered);
}

// The pointer is compared with the live regions before it is dereferenced. A region without a
// target gets its state updated but sends nothing.
void CustomControl::SendRegionEvent(MouseTrackingRegion* region, uint32_t kind) {
    // An earlier handler of this round may have released it.
    if (std::none_of(m_regions.begin(), m_regions.end(), [&](const auto& r) { return r.get() == region; }))
        return;
    PlatformEvent e;
    e.eventClass = kEventClassMouse;
    e.eventKind = kind;
    e.region = region;
    if (EventTarget* target = region->GetTarget()) target->Send(e);
}

void CustomControl::SetPointer(int x, int y, bool inside) {
    m_pointer = {float(x), float(y)};
    // A button grab keeps reporting positions beyond the edges, so the bounds are tested even when
    // the caller says inside. The far edges are exclusive: with a width of 200, x = 199 is inside
    // and 200 is not.
    m_pointerInside = inside && x >= 0 && y >= 0 && x < m_width && y < m_height;
}

// ---- mouse gestures ------------------------------------------------------------------

bool CustomControl::TrackMouse(MouseTracker* tracker) {
    if (m_tracker) return false;
    m_tracker = tracker;
    return true;
}

void CustomControl::Track(int x, int y, unsigned int state, bool released) {
    // Kept for DestroyNotify, which has to end a gesture without a state of its own.
    m_pointerState = state;
    MouseTracker* tracker = m_tracker;
    // Cleared before the call and used through the local copy, so the tracker may start another
    // gesture or delete itself on release.
    if (released) m_tracker = nullptr;
    tracker->MouseTracked({float(x), float(y)}, ModifiersFromState(state), released);
    // Catches up on the region changes that were held back while the gesture ran.
    if (released) UpdateRegions();
}

// ---- keys and focus ------------------------------------------------------------------

void CustomControl::TakeInputFocus() {
    if (!Exists() || !Talking()) return;
    // RevertToParent passes the focus to the host's window if this one stops being viewable.
    XSetInputFocus(m_hostWindow.GetDisplay(), m_window, RevertToParent, CurrentTime);
    XFlush(m_hostWindow.GetDisplay());
}

void CustomControl::SetKeyEventsWanted(bool wanted) {
    if (wanted == m_keyEventsWanted || !Exists() || !Talking()) return;
    m_keyEventsWanted = wanted;
    // XSelectInput replaces the whole mask, so the base events must be named again or they would
    // stop. Without the key mask, keys typed here propagate to the host's window.
    XSelectInput(m_hostWindow.GetDisplay(), m_window, kBaseEventMask | (wanted ? kKeyEventMask : 0));
    XFlush(m_hostWindow.GetDisplay());
}

// Asks the server instead of remembering FocusIn and FocusOut, since queued events can lag behind
// the real focus. Each call costs a round trip.
bool CustomControl::HasInputFocus() const {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_hostWindow.GetDisplay(), &focus, &revert);
    return focus == m_window;
}

void CustomControl::ReturnInputFocus() {
    // Does nothing unless the focus is here, so it cannot take the focus from a window the user
    // has since chosen. The connection is tested before HasInputFocus, which talks to the server.
    if (!Exists() || !Talking() || !HasInputFocus()) return;
    Display* display = m_hostWindow.GetDisplay();
    XWindowAttributes topLevel;
    // Focusing a window that is not viewable is an error: the pointer decides then.
    const bool viewable = XGetWindowAttributes(display, m_hostWindow.TopLevel(), &topLevel) &&
                          topLevel.map_state == IsViewable;
    XSetInputFocus(display, viewable ? m_hostWindow.TopLevel() : PointerRoot, RevertToPointerRoot,
                   CurrentTime);
    XFlush(display);
}

void CustomControl::HandleKey(const XEvent& event) {
    // XLookupString takes a mutable event, so it works on a copy and the original stays intact for
    // ForwardKey.
    XKeyEvent key = event.xkey;
    char text[2] = {};
    KeySym keysym = NoSymbol;
    int count = XLookupString(&key, text, sizeof text, &keysym, nullptr);
    // The toolbox's enter key; return, backspace and the rest are what X makes of them.
    if (keysym == XK_KP_Enter) {
        text[0] = 3;
        count = 1;
    }
    // Keys that yield no character, such as the arrows, skip the target and go straight to the
    // host.
    if (count > 0) {
        PlatformEvent e;
        e.eventClass = kEventClassKeyboard;
        e.eventKind = kEventRawKeyDown;
        e.keyModifiers = ModifiersFromState(key.state);
        e.characterCount = std::min(count, 2);
        std::copy(text, text + e.characterCount, e.characters);
        if (m_hostWindow.Target().Send(e) != kEventNotHandled) return;
    }
    // Remembers the press so that only its matching release is forwarded; the release of a key
    // handled here never reaches the host. X keycodes end at 255, so the mask loses nothing.
    m_forwardedKeys.set(key.keycode & 0xff);
    ForwardKey(event);
}

void CustomControl::ForwardKey(const XEvent& event) {
    XEvent forwarded = event;
    forwarded.xkey.window = m_hostWindow.Parent();
    forwarded.xkey.subwindow = m_window;
    // Moves the position into the parent's coordinates: x = 10 in a control at 20 becomes 30. The
    // root coordinates need no change.
    forwarded.xkey.x += m_x;
    forwarded.xkey.y += m_y;
    const long mask = event.type == KeyPress ? KeyPressMask : KeyReleaseMask;
    // True lets the event climb to the nearest ancestor that selects this mask when the parent
    // itself does not.
    XSendEvent(m_hostWindow.GetDisplay(), m_hostWindow.Parent(), True, mask, &forwarded);
    XFlush(m_hostWindow.GetDisplay());
}

// ---- X events ------------------------------------------------------------------------

void CustomControl::SendWindowEvent(uint32_t kind, uint32_t attributes) {
    PlatformEvent e;
    e.eventClass = kEventClassWindow;
    e.eventKind = kind;
    e.attributes = attributes;
    m_hostWindow.Target().Send(e);
}

void CustomControl::HandleFocusOut(const XEvent& event) {
    const XFocusChangeEvent& f = event.xfocus;
    // The pointer's own focus moves, and grabs, are no loss of the focus.
    if (f.detail == NotifyPointer || f.detail == NotifyInferior || f.mode == NotifyGrab ||
        f.mode == NotifyUngrab)
        return;
    // The focus may have come back already: a click that ends one field's entry and starts
    // another's takes it away and back in one go.
    if (HasInputFocus()) return;
    SendWindowEvent(kEventWindowFocusRelinquish);
}

void CustomControl::HandleXEvent(const XEvent& event) {
    switch (event.type) {
        case Expose:
            // A series of exposures counts down to 0, so waiting for the last one gives a single
            // redraw for the series.
            if (event.xexpose.count == 0) SendWindowEvent(kEventWindowDrawContent);
            break;
        case ConfigureNotify: {
            const XConfigureEvent& c = event.xconfigure;
            uint32_t attributes = 0;
            // Both comparisons need the old geometry, so they come before the assignments, while
            // the event goes out after them and handlers see the new values. A move from (0, 0) to
            // (10, 0) at the same size reports only the origin.
            if (c.width != m_width || c.height != m_height) attributes |= kWindowBoundsChangeSizeChanged;
            if (c.x != m_x || c.y != m_y) attributes |= kWindowBoundsChangeOriginChanged;
            m_x = c.x;
            m_y = c.y;
            m_width = c.width;
            m_height = c.height;
            if (attributes) SendWindowEvent(kEventWindowBoundsChanged, attributes);
            break;
        }
        case MapNotify:
            SendWindowEvent(kEventWindowShown);
            break;
        case UnmapNotify:
            SendWindowEvent(kEventWindowHidden);
            break;
        case DestroyNotify:
            m_destroyedByServer = true;
            // No button release can arrive for a destroyed window, so the gesture is closed at the
            // last known position.
            if (m_tracker) Track(int(m_pointer.x), int(m_pointer.y), m_pointerState, true);
            break;
        case FocusIn:
            SendWindowEvent(kEventWindowActivated);
            break;
        case FocusOut:
            HandleFocusOut(event);
            break;
        case ButtonPress: {
            const XButtonEvent& b = event.xbutton;
            // The position is recorded for each button, even those that do not click.
            SetPointer(b.x, b.y, true);
            // Only the first button clicks; the wheel's buttons 4 and 5 and the others do not.
            if (b.button != Button1 || m_tracker) break;
            PlatformEvent e;
            e.eventClass = kEventClassControl;
            e.eventKind = kEventControlClick;
            e.mouseLocation = {float(b.x), float(b.y)};
            e.keyModifiers = ModifiersFromState(b.state);
            // The click handler may call TrackMouse; if it does, the motion and release that
            // follow go to its tracker.
            m_target.Send(e);
            break;
        }
        case ButtonRelease: {
            const XButtonEvent& b = event.xbutton;
            SetPointer(b.x, b.y, true);
            if (b.button == Button1 && m_tracker) Track(b.x, b.y, b.state, true);
            break;
        }
        case MotionNotify: {
            const XMotionEvent& m = event.xmotion;
            SetPointer(m.x, m.y, true);
            if (m_tracker)
                // Without the button the release went elsewhere: the gesture is over.
                Track(m.x, m.y, m.state, !(m.state & Button1Mask));
            else
                UpdateRegions();
            break;
        }
        case EnterNotify: {
            const XCrossingEvent& c = event.xcrossing;
            SetPointer(c.x, c.y, true);
            // During a gesture only the position is noted; the regions are brought up to date when
            // it ends.
            if (!m_tracker) UpdateRegions();
            break;
        }
        case LeaveNotify: {
            const XCrossingEvent& c = event.xcrossing;
            if (m_tracker) {
                // The gesture's grab is gone (another client took the pointer).
                if (c.mode == NotifyUngrab) Track(c.x, c.y, c.state, true);
                // Other leaves during a gesture are ignored, because the grab keeps motion coming
                // from outside the window and the drag goes on.
                break;
            }
            SetPointer(c.x, c.y, false);
            UpdateRegions();
            break;
        }
        case KeyPress:
            HandleKey(event);
            break;
        case KeyRelease:
            // Keeps press and release paired for the host. The bit is cleared so that a later
            // press handled here does not send a stray release.
            if (m_forwardedKeys.test(event.xkey.keycode & 0xff)) {
                m_forwardedKeys.reset(event.xkey.keycode & 0xff);
                ForwardKey(event);
            }
            break;
        default:
            break;
    }
}

}  // namespace Wz
