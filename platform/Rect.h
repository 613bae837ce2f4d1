// A rectangle in window coordinates (y downwards), 16-bit edges as the toolbox keeps them.
#pragma once

#include <cstdint>

namespace Wz {

struct Rect {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    /// Half-open: the left and top edges are inside, the right and bottom ones are not.
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

}  // namespace Wz
