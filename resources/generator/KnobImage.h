// The knob: a round cap with a pointer groove, a knurled skirt and a rounded rim, with
// coverage in alpha and its normal map in image space (y down).
#pragma once

#include "SkinLayout.h"
#include "SkinTypes.h"

namespace skingen {

/// Drawn for the region of the layout; the pointer points to the image's top row. Only
/// the middle two thirds of the region are opaque, so the label below the knob shows.
LitImage MakeKnobImage(const KnobLayout& layout);

}  // namespace skingen
