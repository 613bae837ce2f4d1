// A point of two floats: mouse locations and element positions on the editor's surface.
#pragma once

namespace Wz {

struct Point {
    float x = 0;
    float y = 0;
};

}  // namespace Wz
