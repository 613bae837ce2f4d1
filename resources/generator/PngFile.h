// Writing the skin's rasters as 8-bit PNG files.
#pragma once

#include <string>

#include "SkinTypes.h"

namespace skingen {

enum class Alpha { Keep, Drop };

/// Colours rounded to 8 bits, with or without the alpha channel.
void WriteColourPng(const Image& image, Alpha alpha, const std::string& path);

/// Normals encoded as colour: each component from −1..1 to 0..255, as the shaders decode
/// them (n × 2 − 1).
void WriteNormalMapPng(const NormalMap& normals, const std::string& path);

}  // namespace skingen
