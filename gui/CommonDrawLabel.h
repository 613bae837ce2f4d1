// A slider's track in the label layer: the dark band the thumb runs on.
#pragma once

#include "gui/Slider.h"

namespace Wz {

struct Bounds;

/// Render task, label layer: a blended quad (0, 0, 0.1, 0.4) over the box, 2 pixels narrower
/// at both sides across the track (left and right for Vertical, bottom and top for Horizontal).
void CommonDrawLabel(const Bounds& box, Slider::Orientation orientation);

}  // namespace Wz
