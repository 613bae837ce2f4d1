// The visual a child window is created with: the caller chooses it (a GL framebuffer
// configuration's visual, or the screen's default), the window gets a colormap of its own.
#pragma once

struct _XDisplay;

namespace Wz {

struct WindowVisual {
    unsigned long visualId = 0;
    int depth = 0;
    unsigned long borderPixel = 0;
};

/// The screen's default visual and depth, black border.
WindowVisual DefaultWindowVisual(_XDisplay* display, int screen);

}  // namespace Wz
