// The drop-down as the effect's editor draws it: a pale plate in the label layer, the current
// item in dark grey on it, and a translucent grey menu whose highlighted row is white.
#pragma once

#include "gui/DropDown.h"

// Outside the framework's namespace, as the effect's editor names it.
class KpDropDown : public Wz::DropDown {
public:
    using DropDown::DropDown;

    /// Render task, while visible.
    void Render() const override;
    void RenderPass2() const override;
    /// Render task: the plate over the world box, into the label layer.
    void DrawLabel(const Wz::Font* font) const override;
};
