// The validation fault module's editor: a plain grey window in the host's, on a connection of
// its own per open (which survives the host destroying the window first, or the connection
// being killed from outside), with the one fault its behaviour names.
#pragma once

#include <memory>

#include "platform/vst/AEffEditor.h"

namespace Wz {
class X11Connection;
}

class FaultEditor : public AEffEditor {
public:
    struct Behaviour {
        bool leavesWindow = false;  // effEditClose leaves the window in the host's
        bool hasSize = true;        // otherwise effEditGetRect gives 0 x 0
        bool opens = true;          // otherwise effEditOpen answers 0
    };

    FaultEditor(AudioEffect* effect, Behaviour behaviour);
    ~FaultEditor() override;

    // Host's interface thread.
    bool getRect(ERect** rect) override;
    bool open(void* parent) override;
    void close() override;

private:
    Behaviour m_behaviour;
    ERect m_rect{};
    std::unique_ptr<Wz::X11Connection> m_connection;
    std::unique_ptr<Wz::X11Connection> m_left;  // with the window it leaves
    unsigned long m_window = 0;
};
