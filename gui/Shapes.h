// The plain shapes the editor draws with: box outlines and filled quads in the current
// colour, on the render task with the caller's transform.
#pragma once

namespace Wz {

struct Bounds;

/// The box's four edges as one closed line loop.
void DrawOutline(const Bounds& box);
/// A filled quad from (x0, y0) to (x1, y1).
void DrawQuad(float x0, float y0, float x1, float y1);
/// The same, blended with source alpha over what is there; blending is off afterwards.
void DrawBlendedQuad(float x0, float y0, float x1, float y1);

}  // namespace Wz
