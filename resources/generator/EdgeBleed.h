// Colours (and normals) of an image's edge copied into its fully transparent texels.
//
// The textures are filtered linearly with straight alpha: a texel at the silhouette is
// mixed with its transparent neighbour's colour, so a transparent texel left black would
// draw a dark fringe around every knob and thumb.
#pragma once

#include "SkinTypes.h"

namespace skingen {

/// Every texel with alpha 0 takes the colour of the nearest texel with alpha above 0 (its
/// alpha stays 0); the normals, when given, follow the same texels.
void BleedEdgesIntoTransparent(Image& albedo, NormalMap* normals);

}  // namespace skingen
