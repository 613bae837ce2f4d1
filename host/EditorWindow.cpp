/*
 * Puts a fixed-size X11 window on screen and answers questions about it over the caller's display
 * connection. The constructor creates, describes and maps the window and the destructor destroys
 * it, so the connection has to outlive the object. The queries work from the stored ids and, where
 * needed, a fresh request to the server.
 */
#include "host/EditorWindow.h"

#include <X11/Xutil.h>

namespace host {

EditorWindow::EditorWindow(Display* display, int width, int height, const std::string& title)
    : m_display(display),
      m_protocols(XInternAtom(display, "WM_PROTOCOLS", False)),
      m_deleteWindow(XInternAtom(display, "WM_DELETE_WINDOW", False)) {
    const int screen = DefaultScreen(display);
    m_window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, unsigned(width),
                                   unsigned(height), 0, BlackPixel(display, screen),
                                   BlackPixel(display, screen));
    XStoreName(display, m_window, title.c_str());
    XClassHint hint{const_cast<char*>("soravel-host"), const_cast<char*>("soravel-host")};
    XSetClassHint(display, m_window, &hint);
    // A plug-in window keeps the size its editor asked for.
    XSizeHints* size = XAllocSizeHints();
    size->flags = PMinSize | PMaxSize;
    // Equal minimum and maximum sizes tell the window manager that the window is not resizable.
    size->min_width = size->max_width = width;
    size->min_height = size->max_height = height;
    XSetWMNormalHints(display, m_window, size);
    XFree(size);
    XSetWMProtocols(display, m_window, &m_deleteWindow, 1);
    // Selected before mapping: MapNotify goes only to clients that have already asked for it, and
    // the loop below would otherwise wait for ever.
    XSelectInput(display, m_window, StructureNotifyMask);
    XMapWindow(display, m_window);
    XEvent event;
    // Takes only this window's structure events off the queue; other events stay there for the
    // caller's loop.
    do XWindowEvent(display, m_window, StructureNotifyMask, &event);
    while (event.type != MapNotify);
}

EditorWindow::~EditorWindow() {
    XDestroyWindow(m_display, m_window);
    XSync(m_display, False);
}

bool EditorWindow::isCloseRequest(const XEvent& event) const {
    return event.type == ClientMessage && event.xclient.window == m_window &&
           event.xclient.message_type == m_protocols && event.xclient.format == 32 &&
           Atom(event.xclient.data.l[0]) == m_deleteWindow;
}

std::vector<Window> EditorWindow::children() const {
    Window root = 0, parent = 0;
    Window* list = nullptr;
    unsigned count = 0;
    std::vector<Window> result;
    if (XQueryTree(m_display, m_window, &root, &parent, &list, &count)) {
        result.assign(list, list + count);
        if (list) XFree(list);
    }
    return result;
}

std::vector<unsigned char> EditorWindow::readPixels(int& width, int& height) const {
    XWindowAttributes attributes;
    std::vector<unsigned char> rgb;
    if (!XGetWindowAttributes(m_display, m_window, &attributes)) return rgb;
    XImage* image = XGetImage(m_display, m_window, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) return rgb;
    // Set only once the image is in hand, so a failed read leaves the caller's values alone.
    width = attributes.width;
    height = attributes.height;
    rgb.reserve(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // A mask of 0xff00 shifts by 8, so pixel 0x336699 gives 0x66. A zero mask has no set
            // bit to count up to and yields 0.
            for (const unsigned long mask : {image->red_mask, image->green_mask, image->blue_mask})
                rgb.push_back(mask ? (unsigned char)((pixel & mask) >> __builtin_ctzl(mask)) : 0);
        }
    XDestroyImage(image);
    return rgb;
}

}  // namespace host
