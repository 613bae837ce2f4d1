// The rasters the skin's images are made of: colours with coverage, surface heights in
// pixels, and unit surface normals.
#pragma once

#include "Raster.h"
#include "Vec3.h"

namespace skingen {

/// Straight (not premultiplied) colour and coverage, each 0..1.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

using Image = Raster<Rgba>;
using HeightField = Raster<float>;
/// Unit normals in image space: x right, y down the image, z out of the surface.
using NormalMap = Raster<Vec3>;

/// An image with alpha and the normal map drawn with it.
struct LitImage {
    Image albedo;
    NormalMap normals;
};

}  // namespace skingen
