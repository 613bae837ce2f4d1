/*
 * Reads a window's two frame counts from the X server, answering zeros unless the property holds
 * exactly two 32-bit items.
 */
#include "host/EditorFrames.h"

#include <X11/Xatom.h>

namespace host {

FrameCounts FramesOf(Display* display, Window window) {
    const Atom atom = XInternAtom(display, "SORAVEL_FRAMES", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    FrameCounts frames;
    if (XGetWindowProperty(display, window, atom, 0, 2, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32 && count == 2) {
        // Format 32 comes as longs.
        const auto* values = reinterpret_cast<const long*>(data);
        frames = {values[0], values[1]};
    }
    // Xlib allocated this buffer, so it is freed even when the type of content was not the
    // expected one.
    if (data) XFree(data);
    return frames;
}

}  // namespace host
