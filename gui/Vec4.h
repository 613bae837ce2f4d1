// Four floats: an RGBA colour, components 0..1.
#pragma once

namespace Wz {

struct Vec4 {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
};

}  // namespace Wz
