// Where things sit in the default skin's images: the numbers a layout passes to the
// knob renderer, to each slider and to the level meters. They are written out for the
// layout script, so these are the only place they are set.
#pragma once

namespace skingen {

/// The knob image is square; every knob draws the square region at (regionX, regionY)
/// (texture pixels, y from the top row), rotated about its centre. A knob box as wide as
/// the region draws it one texel per pixel.
struct KnobLayout {
    int imageSize;
    int regionX, regionY, regionSize;
};

/// The thumb quad is the image's rectangle around (centreX, centreY) with these half
/// sizes; its width runs across a vertical slider's track.
struct ThumbLayout {
    int imageWidth, imageHeight;
    int centreX, centreY;
    int halfWidth, halfHeight;
};

/// A meter shows this region of the strip at its full size, revealed from the bottom up.
struct MeterLayout {
    int imageWidth, imageHeight;
    int regionX, regionY, width, height;
};

/// The background image repeats across the editor one texel per pixel; its normal map
/// repeats every 64 pixels, a size the background shader fixes.
struct BackgroundLayout {
    int tileSize;
    int normalTileSize;
};

inline constexpr KnobLayout kKnobLayout{64, 0, 0, 64};
inline constexpr ThumbLayout kThumbLayout{32, 16, 16, 8, 16, 8};
inline constexpr MeterLayout kMeterLayout{16, 128, 0, 0, 16, 128};
inline constexpr BackgroundLayout kBackgroundLayout{256, 64};

}  // namespace skingen
