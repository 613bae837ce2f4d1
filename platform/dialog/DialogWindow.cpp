/*
 * Builds a fixed-size X11 dialog and runs its input and drawing: events change the control states
 * and set a dirty flag, and the whole picture is then redrawn into a canvas whose pixels the X
 * image shares. Create opens the connection, the constructor copies the controls and Build makes
 * the window, in that order. After Show the owner calls Pump repeatedly; it drains the queue,
 * routes events to the press, release and key methods, and draws at most once, at its end. Focus
 * and pressed control are indexes into m_controls, which keeps its size after construction.
 */
#include "platform/dialog/DialogWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/x11/X11Connection.h"

namespace Wz {

namespace {

// Colours are 0xRRGGBB, the layout of the visual that Build insists on, so kBackground also serves
// directly as the window's background pixel.
constexpr uint32_t kBackground = 0xE8E8E8;
constexpr uint32_t kInk = 0x1A1A1A;
constexpr uint32_t kEdge = 0x707070;
constexpr uint32_t kFieldFill = 0xFFFFFF;
constexpr uint32_t kFocusEdge = 0x2F6FD0;
constexpr uint32_t kButtonFill = 0xD4D4D4;
constexpr uint32_t kButtonPressed = 0xA8A8A8;
constexpr uint32_t kCheckMark = 0x2F6FD0;
constexpr int kCheckBoxSide = 14;
constexpr int kCheckBoxGap = 6;
constexpr int kFieldPadding = 4;

// The right and bottom edges are outside: x 10 with width 20 takes 10 to 29. A control of zero
// width or height is never hit.
bool Inside(const DialogControl& c, int x, int y) {
    return x >= c.x && y >= c.y && x < c.x + c.width && y < c.y + c.height;
}

// The header holds the image as void* so that its users need no Xlib headers.
XImage* AsImage(void* image) { return static_cast<XImage*>(image); }

}  // namespace

std::unique_ptr<DialogWindow> DialogWindow::Create(const DialogDescription& description,
                                                   std::unique_ptr<DialogFont> font,
                                                   unsigned long transientFor, std::string& error) {
    auto connection = std::make_unique<X11Connection>("the preferences dialog");
    if (!connection->Get()) {
        error = "no X display";
        return nullptr;
    }
    std::unique_ptr<DialogWindow> window(
        new DialogWindow(std::move(connection), std::move(font), description));
    // On failure the destructor runs on a half-built window, so it has to cope with a null image,
    // no GC and no window.
    if (!window->Build(description, transientFor, error)) return nullptr;
    return window;
}

DialogWindow::DialogWindow(std::unique_ptr<X11Connection> connection, std::unique_ptr<DialogFont> font,
                           const DialogDescription& description)
    : m_connection(std::move(connection)), m_font(std::move(font)),
      m_canvas(description.width, description.height) {
    // state.text is the live text from here on; control.text keeps what the description gave. The
    // first text field gets the focus, and without one m_focus stays -1 and keys are dropped.
    for (const DialogControl& control : description.controls) {
        ControlState state;
        state.control = control;
        state.text = control.text;
        state.caret = state.text.size();
        m_controls.push_back(std::move(state));
        if (m_focus < 0 && control.kind == DialogControl::Kind::TextField)
            m_focus = int(m_controls.size() - 1);
    }
}

bool DialogWindow::Build(const DialogDescription& description, unsigned long transientFor,
                         std::string& error) {
    Display* display = m_connection->Get();
    const int screen = DefaultScreen(display);
    // Only the members named in the mask below are read, so the rest may stay unset. The three
    // colour masks matter because canvas pixels go out unconverted.
    XVisualInfo wanted;
    wanted.screen = screen;
    wanted.depth = 24;
    wanted.c_class = TrueColor;
    wanted.red_mask = 0xFF0000;
    wanted.green_mask = 0x00FF00;
    wanted.blue_mask = 0x0000FF;
    int count = 0;
    XVisualInfo* found = XGetVisualInfo(
        display, VisualScreenMask | VisualDepthMask | VisualClassMask | VisualRedMaskMask |
                     VisualGreenMaskMask | VisualBlueMaskMask,
        &wanted, &count);
    if (!found) {
        error = "the display has no 24-bit true-colour visual";
        return false;
    }
    // XFree releases the list of matches only; the Visual belongs to the display and stays valid.
    Visual* visual = found[0].visual;
    XFree(found);

    // Centred over the window it belongs to, when that is known and on the screen.
    int x = (DisplayWidth(display, screen) - description.width) / 2;
    int y = (DisplayHeight(display, screen) - description.height) / 2;
    XWindowAttributes owner;
    Window child = 0;
    // The owner's own x and y are relative to its parent, often a window manager's frame, so its
    // origin is translated to root coordinates instead. An owner at 100, 800 wide, puts a 400 wide
    // dialog at 100 + 200 = 300.
    if (transientFor && XGetWindowAttributes(display, transientFor, &owner) &&
        XTranslateCoordinates(display, transientFor, RootWindow(display, screen), 0, 0, &x, &y, &child)) {
        x += (owner.width - description.width) / 2;
        y += (owner.height - description.height) / 2;
    }
    // On a display 1920 wide, a 400 wide dialog at 1700 moves back to 1520. The inner max keeps
    // the upper limit from going below 0, which std::clamp does not allow; a dialog larger than
    // the display starts at 0.
    x = std::clamp(x, 0, std::max(DisplayWidth(display, screen) - description.width, 0));
    y = std::clamp(y, 0, std::max(DisplayHeight(display, screen) - description.height, 0));

    // Colormap and border pixel have to be given: when the visual or depth differs from the
    // root's, the inherited defaults make XCreateWindow fail with BadMatch.
    XSetWindowAttributes attributes;
    attributes.colormap = XCreateColormap(display, RootWindow(display, screen), visual, AllocNone);
    attributes.background_pixel = kBackground;
    attributes.border_pixel = 0;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask |
                            StructureNotifyMask;
    m_window = XCreateWindow(display, RootWindow(display, screen), x, y, unsigned(description.width),
                             unsigned(description.height), 0, 24, InputOutput, visual,
                             CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    XFreeColormap(display, attributes.colormap);  // the window keeps it

    // Equal minimum and maximum ask the window manager for a fixed size; the canvas and its image
    // are made once and do not follow a resize.
    XSizeHints* size = XAllocSizeHints();
    size->flags = PPosition | PMinSize | PMaxSize;
    size->x = x;
    size->y = y;
    size->min_width = size->max_width = description.width;
    size->min_height = size->max_height = description.height;
    XSetWMNormalHints(display, m_window, size);
    XFree(size);
    XWMHints* hints = XAllocWMHints();
    hints->flags = InputHint | StateHint;
    hints->input = True;
    hints->initial_state = NormalState;
    XSetWMHints(display, m_window, hints);
    XFree(hints);
    XClassHint* classHint = XAllocClassHint();
    char resName[] = "soravel", resClass[] = "Soravel";
    classHint->res_name = resName;
    classHint->res_class = resClass;
    XSetClassHint(display, m_window, classHint);
    XFree(classHint);
    if (transientFor) XSetTransientForHint(display, m_window, transientFor);

    // WM_NAME serves window managers that know only the older property; _NET_WM_NAME carries the
    // same bytes marked as UTF-8.
    XStoreName(display, m_window, description.title.c_str());
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, m_window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(description.title.data()),
                    int(description.title.size()));
    // Xlib takes format 32 data as an array of longs, whatever their size, which is why the
    // address of an Atom fits here.
    Atom dialogType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(display, m_window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&dialogType), 1);
    // A window that does not take WM_DELETE_WINDOW is killed, connection and all, by a window
    // manager's close button.
    m_protocolsAtom = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    m_deleteAtom = deleteAtom;
    XSetWMProtocols(display, m_window, &deleteAtom, 1);

    // The display's own GC needs no freeing, which a lost connection would not allow; only a
    // screen of another default depth needs one of ours.
    if (DefaultDepth(display, screen) == 24)
        m_gc = DefaultGC(display, screen);
    else
        m_ownGC = m_gc = XCreateGC(display, m_window, 0, nullptr);
    // The image points at the canvas's pixels without copying them, so what Draw paints is what
    // PutImage sends, and the pixel buffer must not move while the image lives. Rows are 4 bytes a
    // pixel with no gap.
    XImage* image = XCreateImage(display, visual, 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(m_canvas.Pixels()), unsigned(m_canvas.Width()),
                                 unsigned(m_canvas.Height()), 32, m_canvas.Width() * 4);
    if (!image) {
        error = "no image of the dialog's size";
        return false;
    }
    // The pixels are words of this machine; Xlib swaps them for a server of the other order.
    image->byte_order = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;
    m_image = image;
    return true;
}

DialogWindow::~DialogWindow() {
    Display* display = m_connection->Get();
    // Freeing the image needs no server, so it happens even on a lost connection. Clearing data
    // first stops XDestroyImage from freeing the canvas's memory.
    if (XImage* image = AsImage(m_image)) {
        image->data = nullptr;  // the canvas owns the pixels
        XDestroyImage(image);
    }
    if (!m_connection->Lost()) {
        if (m_ownGC) XFreeGC(display, static_cast<GC>(m_ownGC));
        // m_window is 0 when the window was never made or DestroyNotify has been handled, so it is
        // not destroyed twice. The connection outlives this body and goes with the members.
        if (m_window) XDestroyWindow(display, m_window);
        XFlush(display);
    }
}

void DialogWindow::SetKeyFilter(uint32_t controlID, KeyFilter filter) {
    if (ControlState* c = Find(controlID)) c->filter = std::move(filter);
}

int DialogWindow::GetControlValue(uint32_t controlID) const {
    const ControlState* c = Find(controlID);
    return c ? c->value : 0;
}

void DialogWindow::SetControlValue(uint32_t controlID, int value) {
    if (ControlState* c = Find(controlID)) {
        // Any nonzero value is stored as 1. The command handler is not called; only a click
        // reports a command.
        c->value = value ? 1 : 0;
        m_dirty = true;
    }
}

std::string DialogWindow::GetControlText(uint32_t controlID) const {
    const ControlState* c = Find(controlID);
    return c ? c->text : std::string();
}

void DialogWindow::SetControlText(uint32_t controlID, const std::string& text) {
    if (ControlState* c = Find(controlID)) {
        // Neither the key filter nor maxLength applies here. A longer text is kept whole, and Edit
        // refuses further characters until it has been shortened below the limit.
        c->text = text;
        c->caret = text.size();
        m_dirty = true;
    }
}

void DialogWindow::Show() {
    Display* display = m_connection->Get();
    if (m_connection->Lost() || !m_window) return;
    XMapRaised(display, m_window);
    if (m_shown) {
        // Window managers may keep a client's own raise from stealing the focus; this is the
        // request they heed (source 1: an application).
        XEvent activate{};
        // The request goes to the root window with the substructure masks because that is where a
        // window manager listens.
        activate.xclient.type = ClientMessage;
        activate.xclient.window = m_window;
        activate.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        activate.xclient.format = 32;
        activate.xclient.data.l[0] = 1;
        activate.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &activate);
    }
    m_shown = true;
    XFlush(display);
}

// Does not wait for events. Command handlers and key filters run inside this loop, which goes on
// using the members afterwards, so they must not destroy the window. Once the state is Closed, no
// more events are read and nothing is drawn.
DialogWindow::State DialogWindow::Pump() {
    Display* display = m_connection->Get();
    // After an I/O error XPending answers 0, and XNextEvent on the empty queue would crash.
    while (m_state == State::Open && !m_connection->Lost() && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        Handle(event);
    }
    // Checked after the loop because the connection can drop while events are handled; Lost also
    // replaces Closed.
    if (m_connection->Lost()) m_state = State::Lost;
    // Before the first Expose a drawing would not show, so m_dirty is left set until one has come.
    if (m_state == State::Open && m_dirty && m_exposed) {
        Draw();
        PutImage();
    }
    return m_state;
}

void DialogWindow::Handle(const XEvent& event) {
    if (event.xany.window != m_window) return;
    switch (event.type) {
        case Expose:
            m_exposed = true;
            // Exposed areas come in a series whose count falls to 0, such as 2, 1, 0. The whole
            // picture is sent anyway, so the last one is enough to ask for it.
            if (event.xexpose.count == 0) m_dirty = true;
            break;
        case ButtonPress:
            if (event.xbutton.button == Button1) Press(event.xbutton.x, event.xbutton.y);
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1) Release(event.xbutton.x, event.xbutton.y);
            break;
        case KeyPress: {
            // XLookupString wants a pointer to a non-const event.
            XEvent copy = event;
            KeyPressed(copy);
            break;
        }
        case ClientMessage:
            if (event.xclient.message_type == m_protocolsAtom && event.xclient.format == 32 &&
                static_cast<unsigned long>(event.xclient.data.l[0]) == m_deleteAtom)
                m_state = State::Closed;
            break;
        case DestroyNotify:
            m_state = State::Closed;
            // The ID is dead now; 0 keeps Show and the destructor from using it.
            m_window = 0;
            break;
        default:
            break;
    }
}

DialogWindow::ControlState* DialogWindow::At(int x, int y) {
    // Static texts are skipped, so a click on one reaches a control beneath it. Where controls
    // overlap, the first in the description gets the click.
    for (ControlState& c : m_controls)
        if (c.control.kind != DialogControl::Kind::Text && Inside(c.control, x, y)) return &c;
    return nullptr;
}

void DialogWindow::Press(int x, int y) {
    ControlState* c = At(x, y);
    if (!c) return;
    if (c->control.kind == DialogControl::Kind::TextField) {
        m_focus = int(c - m_controls.data());
        // CaretAt measures from the present scroll position, which depends on the old caret, so it
        // has to finish before the caret changes.
        c->caret = CaretAt(*c, x);
        // Keys come here from now on, wherever the pointer goes.
        XSetInputFocus(m_connection->Get(), m_window, RevertToParent, CurrentTime);
    } else {
        // Buttons and check boxes act on release, not here. A text field never sets m_pressed, so
        // clicking one reports no command.
        m_pressed = int(c - m_controls.data());
    }
    m_dirty = true;
}

void DialogWindow::Release(int x, int y) {
    if (m_pressed < 0) return;
    ControlState& pressed = m_controls[size_t(m_pressed)];
    // Cleared before Hit, so the handler runs with the press already over. Releasing outside the
    // control cancels the click.
    m_pressed = -1;
    m_dirty = true;
    if (Inside(pressed.control, x, y)) Hit(pressed);
}

void DialogWindow::Hit(ControlState& control) {
    // The box flips before the handler is called, so GetControlValue inside the handler gives the
    // new state. A command ID of 0 reports nothing.
    if (control.control.kind == DialogControl::Kind::CheckBox) control.value = control.value ? 0 : 1;
    if (control.control.commandID && m_commandHandler) m_commandHandler(control.control.commandID);
}

void DialogWindow::KeyPressed(XEvent& event) {
    char text[8] = {};
    KeySym symbol = NoSymbol;
    const int length = XLookupString(&event.xkey, text, sizeof text, &symbol, nullptr);
    // Without this, holding Shift for a capital letter would count as Key::Other and ring the
    // bell.
    if (IsModifierKey(symbol)) return;
    KeyInput input{Key::Other, 0};
    switch (symbol) {
        case XK_BackSpace: input.key = Key::Backspace; break;
        case XK_Left: case XK_KP_Left: input.key = Key::Left; break;
        case XK_Right: case XK_KP_Right: input.key = Key::Right; break;
        case XK_Up: case XK_KP_Up: input.key = Key::Up; break;
        case XK_Down: case XK_KP_Down: input.key = Key::Down; break;
        default:
            // Control bytes such as Return (0x0D) or Escape (0x1B), Delete (0x7F) and anything
            // beyond ASCII stay Key::Other.
            if (length == 1 && text[0] >= 0x20 && text[0] < 0x7F) {
                input.key = Key::Character;
                input.character = text[0];
            }
            break;
    }
    if (m_focus < 0) return;
    ControlState& field = m_controls[size_t(m_focus)];
    // The filter is asked first, so it sees Key::Other as well, but that key is refused whatever
    // it answers.
    if ((field.filter && !field.filter(input)) || input.key == Key::Other) {
        Bell();
        return;
    }
    Edit(field, input);
}

// Keeps the caret between 0 and the text's size, which insert and erase rely on.
void DialogWindow::Edit(ControlState& field, const KeyInput& input) {
    switch (input.key) {
        case Key::Character:
            // The limit counts bytes, and a maxLength of 0 refuses every character.
            if (field.text.size() >= size_t(field.control.maxLength)) return Bell();
            // Typing 9 into "12" with the caret at 1 gives "192" and caret 2; Backspace then steps
            // the caret to 1 and erases there, giving "12" again.
            field.text.insert(field.caret++, 1, input.character);
            break;
        case Key::Backspace:
            if (field.caret > 0) field.text.erase(--field.caret, 1);
            break;
        case Key::Left:
            if (field.caret > 0) --field.caret;
            break;
        case Key::Right:
            if (field.caret < field.text.size()) ++field.caret;
            break;
        case Key::Up:
            field.caret = 0;
            break;
        case Key::Down:
            field.caret = field.text.size();
            break;
        case Key::Other:
            break;
    }
    m_dirty = true;
}

// The 0 is relative to the keyboard's base volume, not silence.
void DialogWindow::Bell() { XBell(m_connection->Get(), 0); }

DialogWindow::ControlState* DialogWindow::Find(uint32_t controlID) {
    // ID 0 matches nothing, so controls without an ID cannot be reached this way. Of duplicates,
    // the first is found.
    for (ControlState& c : m_controls)
        if (controlID && c.control.controlID == controlID) return &c;
    return nullptr;
}

const DialogWindow::ControlState* DialogWindow::Find(uint32_t controlID) const {
    return const_cast<DialogWindow*>(this)->Find(controlID);
}

// No scroll position is stored; it follows from the caret each time. With x 10 and width 100, left
// is 14 and room is 91, the last 1 being the caret's own pixel. A caret 120 into the text gives
// origin 14 - 29 = -15 and lands at 105, just inside the right padding.
int DialogWindow::TextOrigin(const ControlState& field) const {
    const int left = field.control.x + kFieldPadding;
    const int room = field.control.width - 2 * kFieldPadding - 1;
    const int caret = m_font->Width(std::string_view(field.text).substr(0, field.caret));
    return caret > room ? left - (caret - room) : left;
}

size_t DialogWindow::CaretAt(const ControlState& field, int x) const {
    const int origin = TextOrigin(field);
    size_t best = 0;
    int bestDistance = INT_MAX;
    // Measures each prefix and keeps the nearest boundary. With boundaries at 14, 22 and 30, a
    // click at 25 gives index 1. A tie, as at 26, goes to the left one, and an empty text gives 0.
    for (size_t i = 0; i <= field.text.size(); ++i) {
        const int distance = std::abs(origin + m_font->Width(std::string_view(field.text).substr(0, i)) - x);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

void DialogWindow::Draw() {
    m_canvas.Fill(0, 0, m_canvas.Width(), m_canvas.Height(), kBackground);
    for (const ControlState& c : m_controls) DrawControl(c);
    m_dirty = false;
}

void DialogWindow::DrawControl(const ControlState& state) {
    const DialogControl& c = state.control;
    // Centres the line of text in the control: y 20, height 24, line height 16 and ascent 12 give
    // 20 + 4 + 12 = 36.
    const int baseline = c.y + (c.height - m_font->LineHeight()) / 2 + m_font->Ascent();
    switch (c.kind) {
        case DialogControl::Kind::Text:
            m_font->Draw(m_canvas, c.x, baseline, state.text, kInk);
            break;
        case DialogControl::Kind::CheckBox: {
            const int top = c.y + (c.height - kCheckBoxSide) / 2;
            m_canvas.Fill(c.x, top, kCheckBoxSide, kCheckBoxSide, kFieldFill);
            m_canvas.Frame(c.x, top, kCheckBoxSide, kCheckBoxSide, kEdge);
            // The mark is an 8 by 8 square, 3 pixels in from each side of the 14 pixel box.
            if (state.value) m_canvas.Fill(c.x + 3, top + 3, kCheckBoxSide - 6, kCheckBoxSide - 6, kCheckMark);
            m_font->Draw(m_canvas, c.x + kCheckBoxSide + kCheckBoxGap, baseline, state.text, kInk);
            break;
        }
        case DialogControl::Kind::TextField: {
            // Compares addresses, so state must be the element of m_controls itself; a copy would
            // never look focused or, below, pressed.
            const bool focused = m_focus >= 0 && &state == &m_controls[size_t(m_focus)];
            m_canvas.Fill(c.x, c.y, c.width, c.height, kFieldFill);
            // Text that scrolls out of the box is cut at its edges.
            m_canvas.SetClip(c.x + 1, c.y + 1, c.width - 2, c.height - 2);
            const int origin = TextOrigin(state);
            m_font->Draw(m_canvas, origin, baseline, state.text, kInk);
            if (focused) {
                const int caret = origin + m_font->Width(std::string_view(state.text).substr(0, state.caret));
                m_canvas.Fill(caret, c.y + (c.height - m_font->LineHeight()) / 2, 1, m_font->LineHeight(), kInk);
            }
            // The frame lies on the outermost pixels, which the clip excludes, so the clip has to
            // go first; left set, it would also cut the controls drawn next.
            m_canvas.ResetClip();
            m_canvas.Frame(c.x, c.y, c.width, c.height, focused ? kFocusEdge : kEdge);
            break;
        }
        case DialogControl::Kind::Button: {
            // Pointer motion is not selected, so the button stays dark until release even when the
            // pointer leaves it.
            const bool pressed = m_pressed >= 0 && &state == &m_controls[size_t(m_pressed)];
            m_canvas.Fill(c.x, c.y, c.width, c.height, pressed ? kButtonPressed : kButtonFill);
            m_canvas.Frame(c.x, c.y, c.width, c.height, kEdge);
            m_font->Draw(m_canvas, c.x + (c.width - m_font->Width(state.text)) / 2, baseline, state.text, kInk);
            break;
        }
    }
}

void DialogWindow::PutImage() {
    Display* display = m_connection->Get();
    // Window, image and GC must share depth 24, or the server answers BadMatch; hence the GC
    // chosen in Build.
    XPutImage(display, m_window, static_cast<GC>(m_gc), AsImage(m_image), 0, 0, 0, 0,
              unsigned(m_canvas.Width()), unsigned(m_canvas.Height()));
    // Sends the picture now instead of leaving it buffered until a later Xlib call.
    XFlush(display);
}

}  // namespace Wz
