// A titled frame around a group of elements: an outline a margin outside the children, with
// the title in the main font (in the manager's static text) set into a gap of the top edge.
// Outline and title ease towards the active colour while the pointer is over the frame and
// back to the inactive one when it leaves.
#pragma once

#include <atomic>
#include <string>

#include "gui/AtomicVec4.h"
#include "gui/Group.h"

namespace Wz {

class NamedGroup : public Group {
public:
    /// Interface thread. Both colours start as ms_inactiveTargetColour.
    NamedGroup(Manager* manager, const char* name, float margin);

    /// Render task: nothing while hidden; otherwise the children, one easing step, the outline.
    void Render() const override;
    /// The children's box grown by the margin on all four sides, offset by the position.
    void ExtendBounds(Bounds& box) const override;
    /// Render task, once after layout: the title (with a main font) and the outline.
    void FinalPosition() override;
    /// Interface thread: the target colour becomes the class-wide one of the moment.
    void MouseEntered() override;
    void MouseExited() override;
    /// Interface thread: one region over the whole frame, margin included.
    void CreateTrackingRegions() override;
    /// Interface thread: as a group; the title follows.
    void SetVisible(bool visible) override;

    const std::string& GetName() const { return m_name; }
    /// Render task, after FinalPosition: the title's static text entry, or -1.
    int GetTextIndex() const { return m_textIndex.load(std::memory_order_relaxed); }

    /// The targets over the frame and away from it; the layout script may replace them
    /// (interface thread, read at the next crossing).
    static Vec4 ms_activeTargetColour;
    static Vec4 ms_inactiveTargetColour;

protected:
    std::string m_name;
    float m_margin;
    mutable Vec4 m_colour;  // render task only: the static text reads it there too
    AtomicVec4 m_targetColour;
    std::atomic<int> m_textIndex{-1};
    // From the left end of the title around the frame to its right end, in the parent's
    // coordinates (Render draws inside the parent's transform).
    float m_outline[12] = {};
};

}  // namespace Wz
