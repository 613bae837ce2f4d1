// The level meter strip: a column of LED segments, green at the bottom through amber to
// red at the top, on the dark grey the meter draws behind it.
#pragma once

#include "SkinLayout.h"
#include "SkinTypes.h"

namespace skingen {

/// Opaque; the meter reveals the region from its bottom row up, so each colour stays at
/// its height whatever the level.
Image MakeMeterStripImage(const MeterLayout& layout);

}  // namespace skingen
