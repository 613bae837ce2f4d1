// The frames an editor's render task has drawn, as its window tells them when the process
// runs with SORAVEL_TEST_FRAME_COUNTER set: a property of two counts, frames started and
// frames finished. A frame counted as started reads what it draws only after the count
// reached the server; a finished one's pixels reached it before its count. soravel-host edit
// waits on it for a settled frame; the tests and the editor's benchmark count frames with it.
#pragma once

#include <X11/Xlib.h>

namespace host {

struct FrameCounts {
    long started = 0;
    long finished = 0;
};

/// Zero before the first frame, and for a window without the property.
FrameCounts FramesOf(Display* display, Window window);

}  // namespace host
