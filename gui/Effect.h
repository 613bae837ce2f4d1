// The base of the manager's render-pass objects (static text, knob, slider and meter
// renderers). The manager owns them and calls them on the render task in list order: Update
// before each frame, Render3d in the 3-D pass, Render2d in the 2-D pass after the element
// tree, InitialiseRendering once during GL set-up and ShutdownRendering once during shut-down.
#pragma once

namespace Wz {

class Effect {
public:
    virtual ~Effect() = default;
    virtual void Update() {}
    virtual void Render2d() {}
    virtual void Render3d() const {}
    virtual void InitialiseRendering() {}
    virtual void ShutdownRendering() {}
};

}  // namespace Wz
