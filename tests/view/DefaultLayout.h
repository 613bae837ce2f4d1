// Where the default layout (resources/gui.lua.in) puts the controls the tests drive and the
// displays they read, in surface coordinates (y up). The layout script places its frames from
// their sizes; these are the places it arrives at.
#pragma once

#include "ViewTestSupport.h"

namespace viewtest {

constexpr Box kFeedbackKnob{256, 293, 328, 365};  // 72 pixels, captioned "Amount"
constexpr Box kMixSlider{576, 238, 600, 370};     // vertical
constexpr Box kSizeDropDown{34, 237, 130, 257};   // showing item 2 of 0..5 by default
constexpr Box kLfo1SpeedField{34, 45, 98, 65};
constexpr Box kPrefsButton{746, 80, 818, 106};
constexpr Box kEnvelopeMeter[2] = {{736, 237, 752, 365}, {756, 237, 772, 365}};
constexpr Box kDelayReadout{142, 233, 206, 261};

/// A captioned knob's image sits 5 pixels above the centre of its box.
constexpr float kKnobImageLift = 5;

}  // namespace viewtest
