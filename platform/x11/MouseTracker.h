// Receives a mouse gesture from its press to its release: what a blocking mouse-tracking loop
// would answer, one report per pointer event of the X server.
#pragma once

#include <cstdint>

#include "platform/Point.h"

namespace Wz {

class MouseTracker {
public:
    /// Interface thread. The pointer in the control's coordinates and the modifiers with it;
    /// released ends the gesture (the button came up, or the gesture was broken off).
    virtual void MouseTracked(const Point& location, uint32_t modifiers, bool released) = 0;

protected:
    ~MouseTracker() = default;
};

}  // namespace Wz
