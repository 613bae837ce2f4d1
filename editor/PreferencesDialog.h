// The small preferences dialog behind the effect view's "Prefs" button: the window "Dialog"
// of the bundle's interface file (Resources/windows.json) with the version, the eye-candy,
// constant-redraw and floating-tooltip check boxes, the OSC base port field, the user
// manual's button and OK. Each check box writes its flag and preference at once; OK applies
// the port and closes; the window manager's close, or a connection killed from outside,
// closes without applying it.
//
// The dialog may outlive the editor's window (whose host then stops calling effEditIdle), so
// the process-wide timer thread pumps its events. What a command does to an open editor
// (wake its render task, rewrite parameter 18 so that the host hears the OSC port offset
// again) waits for the editor's next idle call; a command while the editor is closed skips
// it.
//
// The owning view holds one for its whole life and calls, on the host's interface thread:
// OpenOrRaise from the "Prefs" button; EditorOpened at the end of its open, EditorClosed at
// the start of its close and EditorIdle in its idle. Destroying it disposes of an open
// dialog.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/TimerService.h"
#include "platform/dialog/DialogWindow.h"

namespace Wz {

class ManagerEditor;

class PreferencesDialog {
public:
    /// The parameter OK rewrites with its own value in an open editor: "OSC Port Offset".
    static constexpr int kOSCPortOffsetParameter = 18;
    /// How often the timer thread pumps the dialog's connection.
    static constexpr double kPumpSeconds = 0.02;

    explicit PreferencesDialog(ManagerEditor& editor);
    /// Disposes of an open dialog (its pump timer first).
    ~PreferencesDialog();
    PreferencesDialog(const PreferencesDialog&) = delete;
    PreferencesDialog& operator=(const PreferencesDialog&) = delete;

    /// Interface thread, no lock held: opens the dialog filled with the current flags and OSC
    /// base port, transient for the editor's top-level window; raises it when it is already
    /// open. False when it cannot open (the reason is on stderr).
    bool OpenOrRaise();
    /// Interface thread, no lock held: closes an open dialog without applying the port.
    /// Waits for a pump in progress on the timer thread.
    void Dispose();

    /// Interface thread: the editor's window opened / is closing / is idle. EditorIdle carries
    /// out what the dialog's commands left for the open editor.
    void EditorOpened();
    void EditorClosed();
    void EditorIdle();

    /// Pure: the OSC base port a text of the port field stands for, read as "%d" reads it
    /// (a sign and digits; the rest ignored); none for no number, one outside 1..65535, or
    /// one too long for an int.
    static std::optional<int> ParsePort(const std::string& text);

private:
    // m_pending: what the open editor is to do at its next idle, and whether it is open.
    static constexpr uint32_t kEditorOpen = 1u << 31;
    static constexpr uint32_t kNudge = 1;
    static constexpr uint32_t kRewritePort = 2;

    static void PumpProc(TimerHandle handle, void* dialog);
    /// Timer thread.
    void Pump(TimerHandle handle);
    /// m_mutex held: disposes of the window (closed, lost, or OK pressed). Answers its pump
    /// timer, for the caller to remove: from the interface thread only once it has let go of
    /// the lock, which a pump running meanwhile waits for.
    TimerHandle CloseLocked(DialogWindow::State state);
    /// From inside the window's pump, m_mutex held: the timer thread, or the interface thread
    /// when OpenOrRaise pumps the open dialog once.
    void Command(uint32_t commandID);
    void ToggleFlag(std::atomic<bool>& flag, const char* preference, uint32_t checkBox);
    void OpenManual() const;
    /// For an open editor only.
    void Pend(uint32_t work);
    std::unique_ptr<DialogWindow> MakeWindow() const;

    ManagerEditor& m_editor;
    std::mutex m_mutex;  // the two below; held while the window is pumped or raised
    std::unique_ptr<DialogWindow> m_window;
    TimerHandle m_timer = 0;
    bool m_finished = false;  // OK was pressed: close after this pump
    std::atomic<uint32_t> m_pending{0};
};

}  // namespace Wz
