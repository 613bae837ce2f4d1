#include "adaptor/ParameterSource.h"

#include <cstddef>

namespace {

constexpr ParameterSideEffects kSideEffects[] = {
    // Host: the host made the change, so it is neither automated back to it nor asked to
    // refresh; the editor and the OSC subscribers follow, and only the host's own change of
    // the OSC index moves the port (remote changes must not take the port from under the
    // client that made them). Hosts' values are not refused: what they send is theirs.
    {false, true, true, true, false, false},
    // Editor: the user's gesture is recorded by the host as automation, and the editor's
    // other controls of the parameter follow. Subscribers are told only of host changes.
    {false, true, false, false, true, false},
    // GuiScript: the layout script writes as a control does, inside an edit gesture; a
    // script's value may be anything, so one that is not finite is refused.
    {true, true, false, false, true, false},
    // Script, OscSet, OscPath, Tracker: straight into the program, with a display refresh
    // so that the host shows the new value. Nobody else is told, the port stays where it
    // is, and a value from outside that is not finite is refused: it would make the whole
    // output NaN, and keep it so while the delay line holds it.
    {true, false, false, false, false, true},
    {true, false, false, false, false, true},
    {true, false, false, false, false, true},
    {true, false, false, false, false, true},
};

static_assert(sizeof kSideEffects / sizeof kSideEffects[0] ==
                  std::size_t(ParameterSource::Tracker) + 1,
              "one row per source, in the enumeration's order");

}  // namespace

const ParameterSideEffects& SideEffectsOf(ParameterSource source) {
    return kSideEffects[std::size_t(source)];
}
