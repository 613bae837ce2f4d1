/*
 * Describes a screen's default visual, storing it by ID so that the struct needs no Xlib types.
 */
#include "platform/x11/WindowVisual.h"

#include <X11/Xlib.h>

namespace Wz {

WindowVisual DefaultWindowVisual(Display* display, int screen) {
    WindowVisual visual;
    visual.visualId = XVisualIDFromVisual(DefaultVisual(display, screen));
    visual.depth = DefaultDepth(display, screen);
    visual.borderPixel = BlackPixel(display, screen);
    return visual;
}

}  // namespace Wz
