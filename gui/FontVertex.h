// One vertex of a glyph quad in the GL's interleaved layout of two texture coordinates and
// three vertex coordinates (GL_T2F_V3F): texture s, t, then x, y, z (z always 0).
#pragma once

namespace Wz {

struct FontVertex {
    float s = 0;
    float t = 0;
    float x = 0;
    float y = 0;
    float z = 0;
};

static_assert(sizeof(FontVertex) == 5 * sizeof(float), "interleaved arrays take it as it is");

}  // namespace Wz
