// Who changes a parameter, and whom each writer's change is told to. Every writer goes
// through OrnuAuBase::ChangeParameter with its source; the table in ParameterSource.cpp
// says, one row per source, what follows the store.
#pragma once

#include <cstdint>

enum class ParameterSource : uint8_t {
    Host,       // the host's setParameter (normalised at the VST boundary)
    Editor,     // an editor control, through its descriptor (CAAUParameter::SetValue)
    GuiScript,  // the layout script's setParameter, through a descriptor inside an edit gesture
    Script,     // a MIDI script's setParameter
    OscSet,     // an OSC client's "/set"
    OscPath,    // an OSC client's message to a path a script registered
    Tracker,    // another instance's script, through the instance tracker
};

/// What follows the store of a change from one source, in this order.
struct ParameterSideEffects {
    bool refusesNonFinite;     // NaN and the infinities change nothing (outside input)
    bool tellsEditor;          // the editor's setParameter: its controls follow
    bool followsPort;          // a change of the OSC index moves the instance's port
    bool notifiesSubscribers;  // OSC clients that asked for this parameter hear of it
    bool automatesHost;        // the host records it as automation (SetParameterAutomated)
    bool refreshesDisplay;     // the host re-reads the values it shows (updateDisplay)
};

/// Any thread: the source's row (a constant table).
const ParameterSideEffects& SideEffectsOf(ParameterSource source);
