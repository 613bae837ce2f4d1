// Normals of a height field, in image space with y down the image: the orientation the
// knob and background shaders expect before they flip y onto the screen.
#pragma once

#include "SkinTypes.h"

namespace skingen {

enum class Edges { Clamp, Wrap };

/// The unit normal of a surface whose slope along x and along y (down the image) is given.
Vec3 NormalFromSlopes(float slopeX, float slopeY);

/// Central differences over two texels; a tile that repeats takes its neighbours across
/// the opposite edge, so its normals repeat as seamlessly as its heights.
NormalMap NormalsFromHeights(const HeightField& heights, Edges edges);

}  // namespace skingen
