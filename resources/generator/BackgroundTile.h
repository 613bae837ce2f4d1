// The editor's background: a stone-grey tile that repeats seamlessly one texel per pixel,
// and a bumpy normal map (image space, y down) that repeats every 64 pixels.
#pragma once

#include "SkinLayout.h"
#include "SkinTypes.h"

namespace skingen {

/// Opaque colour tile; the editor tints it and writes it beneath the labels.
Image MakeBackgroundImage(const BackgroundLayout& layout);

NormalMap MakeBackgroundNormalMap(const BackgroundLayout& layout);

}  // namespace skingen
