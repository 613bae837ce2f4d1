// The Linux side of an editor whose window a Wz::Manager runs. effEditOpen puts the manager's
// control (an X11 child window on a connection of the editor's own) into the host's window,
// effEditIdle pumps that connection and then delivers the parameter changes queued for the
// controls (the manager's render task draws on its own), effEditClose takes it all down again. The listener that queues those changes
// lives as long as this object, so a parameter set on any thread while the editor opens or
// closes never reaches a manager that is gone. What the interface holds is for the derived
// editor to build.
#pragma once

#include <memory>

#include "adaptor/OrnuEditor.h"
#include "adaptor/OrnuListener.h"
#include "platform/vst/AEffect.h"

class OrnuAuBase;

namespace Wz {

class CustomControl;
class HostWindow;
class Manager;

class ManagerEditor : public OrnuEditor {
public:
    explicit ManagerEditor(OrnuAuBase* effect);
    /// Closes an open editor. A derived editor whose interface uses its own members closes
    /// in its own destructor.
    ~ManagerEditor() override;

    // ---- host calls (the host's interface thread) ------------------------------------------
    /// Top and left 0; right and bottom the manager's size while one exists, otherwise the
    /// editor's size. Always true.
    bool getRect(ERect** rect) override;
    /// window is the host's X11 window. True when the editor opened; false for a null window,
    /// no display, or a window the display does not have. A second open closes the first.
    bool open(void* window) override;
    /// A render task that does not stop in time keeps its manager, leaked.
    void close() override;
    /// Pumps the editor's connection, then delivers the queued parameter changes. A connection
    /// that has been killed from outside closes the editor.
    void idle() override;
    /// The host's key goes to the focused element, as a key from the window does: the
    /// character, or for the keys of numeric entry without one, what the window would give.
    bool onKeyDown(VstKeyCode& key) override;
    /// Any thread (the audio thread included), no lock held; never blocks: queues the change.
    void setParameter(int index, float value) override;

    /// Interface thread: every control shows the current program's values.
    void ProgramChanged();

    OrnuAuBase* GetEffect() const { return m_ornuEffect; }
    OrnuListener& GetListener() { return m_listener; }
    /// While open.
    HostWindow* GetHostWindow() const { return m_window.get(); }
    Manager* GetManager() const { return m_manager.get(); }
    /// Interface thread, from the manager's CreateControl: shows the control in the window.
    void EmbedControl(CustomControl& control);

protected:
    /// Interface thread, while the editor opens: a new manager with its interface built. The
    /// editor owns it from then on; none keeps the editor closed.
    virtual std::unique_ptr<Manager> CreateManager() = 0;
    /// The size getRect answers while no manager exists.
    void SetEditorSize(int width, int height);

private:
    friend class Manager;
    static void ListenerCallback(void* editor, void* object, long parameterID, float value);
    // The manager whose elements the listener's changes go to: from its construction to the
    // start of its destruction.
    void Attach(Manager* manager) { m_attached = manager; }
    void Detach(Manager* manager) {
        if (m_attached == manager) m_attached = nullptr;
    }

    OrnuAuBase* m_ornuEffect;
    OrnuListener m_listener;
    std::unique_ptr<HostWindow> m_window;
    std::unique_ptr<Manager> m_manager;  // before m_window goes: its control lives in the window
    Manager* m_attached = nullptr;
    ERect m_rect{};
};

}  // namespace Wz
