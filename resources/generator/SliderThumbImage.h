// The slider thumb: a rounded fader cap with a light index line across its middle.
//
// The slider shader does not use the normal map as it stands: it multiplies each normal
// by the quad's corner normals, interpolated to (u, −v) at the point (u, v) of the quad
// (−1..1 from its centre, v up the screen), and the quad shows the image upside down.
// The map therefore holds normals that this multiplication turns into the cap's shape.
#pragma once

#include "SkinLayout.h"
#include "SkinTypes.h"

namespace skingen {

LitImage MakeSliderThumbImage(const ThumbLayout& layout);

/// The map's normal that the slider shader turns into the screen normal `wanted` at the
/// quad point (u, v): same direction, the length the multiplication gives (shorter near
/// the centre, where the corner normals cancel out).
Vec3 ThumbMapNormal(Vec3 wanted, float u, float v);

}  // namespace skingen
