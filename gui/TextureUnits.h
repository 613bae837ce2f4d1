// Texture bindings of the shader-drawn passes, which sample an image on unit 0 and a normal
// map on unit 1. Render task, with the context that draws current.
#pragma once

namespace Wz {

/// Binds the texture on the unit (0 or 1) with texturing on there, and points the uniform (a
/// sampler of the current program) at it; unit 0 is active afterwards.
void BindOnUnit(int unit, unsigned texture, int uniform);
/// Unit 1 first when it was used, then unit 0: texturing off, nothing bound; unit 0 active.
void UnbindUnits(bool secondUnitUsed);

}  // namespace Wz
