// The only way to make a MIDI scripting engine: a helper class (a subclass of
// Wz::LuaMIDIHelper that supplies the GUI flags) completed so that its destruction first
// stops the scripts and waits out the timers, before any part of the subclass goes. Timer
// procedures, MIDI handlers and remote calls then never meet a half-destroyed helper,
// whatever order its owner destroys things in.
#pragma once

#include <utility>

#include "midi/LuaMIDIHelper.h"

namespace Wz {

template <class Helper>
class LuaMIDIEngine final : public Helper {
public:
    /// The helper's own constructor arguments, after the construction key.
    template <class... Args>
    explicit LuaMIDIEngine(Args&&... args)
        : Helper(typename Helper::ConstructionKey{}, std::forward<Args>(args)...) {}
    /// The owner's thread (interface thread), no lock held.
    ~LuaMIDIEngine() override { this->Shutdown(); }
};

}  // namespace Wz
