// Three floats: a position or offset on the editor's surface (z is 0 for controls).
#pragma once

namespace Wz {

struct Vec3 {
    float x = 0;
    float y = 0;
    float z = 0;
};

}  // namespace Wz
