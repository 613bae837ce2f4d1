/*
 * Draws the translucent band of a slider's track, inset only across the slider's run: a vertical
 * box from x 10 to 30 gives a quad from 12 to 28 at full height.
 */
#include "gui/CommonDrawLabel.h"

#include <GL/glew.h>

#include "gui/Bounds.h"
#include "gui/Shapes.h"

namespace Wz {

namespace {
constexpr float kTrackInset = 2;
}  // namespace

void CommonDrawLabel(const Bounds& box, Slider::Orientation orientation) {
    const float across = orientation == Slider::Vertical ? kTrackInset : 0;
    const float along = orientation == Slider::Horizontal ? kTrackInset : 0;
    glColor4f(0, 0, 0.1f, 0.4f);
    DrawBlendedQuad(box.m_min.x + across, box.m_min.y + along, box.m_max.x - across, box.m_max.y - along);
}

}  // namespace Wz
