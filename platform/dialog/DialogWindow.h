// A dialog window made from an interface file's description: a top-level X11 window on a
// connection of its own, transient for the window it belongs to, with static texts, check
// boxes, buttons and a text field (caret, arrow keys, a key filter, the bell for a refused
// key), drawn with FreeType into an image. A hit on a control reports its command ID; the
// window closes only when its owner destroys it.
//
// One thread at a time: the one that creates it, then whichever pumps it (the owner keeps
// them apart).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog/DialogCanvas.h"
#include "platform/dialog/DialogDescription.h"
#include "platform/dialog/DialogFont.h"

union _XEvent;

namespace Wz {

class X11Connection;

class DialogWindow {
public:
    enum class Key { Character, Backspace, Left, Right, Up, Down, Other };
    struct KeyInput {
        Key key;
        char character;  // for Key::Character: a printable ASCII character
    };
    /// Called from inside Pump with the command ID of the control that was hit.
    using CommandHandler = std::function<void(uint32_t commandID)>;
    /// Called from inside Pump for a key that a text field is about to take; false refuses it
    /// (the bell rings and the field stays as it was).
    using KeyFilter = std::function<bool(const KeyInput& key)>;

    enum class State {
        Open,
        Closed,  // the window manager asked it to close (WM_DELETE_WINDOW) or it was destroyed
        Lost,    // the connection was killed from outside or the server has gone
    };

    /// A window of the description with the font, not yet shown, transient for the top-level
    /// window transientFor (0: none). None, with the reason in error, when the display
    /// cannot be opened or offers no 24-bit true-colour visual.
    static std::unique_ptr<DialogWindow> Create(const DialogDescription& description,
                                                std::unique_ptr<DialogFont> font,
                                                unsigned long transientFor, std::string& error);
    /// Destroys the window and closes its connection (also after it has been lost).
    ~DialogWindow();
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    void SetCommandHandler(CommandHandler handler) { m_commandHandler = std::move(handler); }
    /// The filter of the text field controlID.
    void SetKeyFilter(uint32_t controlID, KeyFilter filter);

    /// Check boxes: 0 or 1. Unknown IDs read 0 and change nothing.
    int GetControlValue(uint32_t controlID) const;
    void SetControlValue(uint32_t controlID, int value);
    /// Texts and text fields (a field's caret goes to the end).
    std::string GetControlText(uint32_t controlID) const;
    void SetControlText(uint32_t controlID, const std::string& text);

    /// Maps the window above the others; again, when it has been shown before, and asks a
    /// window manager to activate it.
    void Show();
    /// Handles every event that has arrived, then draws what changed.
    State Pump();

    unsigned long Id() const { return m_window; }

private:
    struct ControlState {
        DialogControl control;
        int value = 0;
        std::string text;
        size_t caret = 0;
        KeyFilter filter;
    };

    DialogWindow(std::unique_ptr<X11Connection> connection, std::unique_ptr<DialogFont> font,
                 const DialogDescription& description);
    bool Build(const DialogDescription& description, unsigned long transientFor,
                      std::string& error);
    void Handle(const _XEvent& event);
    void Press(int x, int y);
    void Release(int x, int y);
    void Hit(ControlState& control);
    void KeyPressed(_XEvent& event);
    void Edit(ControlState& field, const KeyInput& input);
    void Bell();
    ControlState* Find(uint32_t controlID);
    const ControlState* Find(uint32_t controlID) const;
    ControlState* At(int x, int y);
    size_t CaretAt(const ControlState& field, int x) const;
    /// Where the field's text starts, so that its caret stays inside the box.
    int TextOrigin(const ControlState& field) const;
    void Draw();
    void DrawControl(const ControlState& state);
    void PutImage();

    std::unique_ptr<X11Connection> m_connection;
    std::unique_ptr<DialogFont> m_font;
    DialogCanvas m_canvas;
    std::vector<ControlState> m_controls;
    CommandHandler m_commandHandler;
    unsigned long m_window = 0;
    unsigned long m_deleteAtom = 0;
    unsigned long m_protocolsAtom = 0;
    void* m_image = nullptr;  // XImage over m_canvas's pixels
    void* m_gc = nullptr;
    void* m_ownGC = nullptr;  // m_gc when it is not the display's own
    int m_pressed = -1;       // the control a button-1 press began on
    int m_focus = -1;         // the text field that keys go to
    bool m_dirty = true;
    bool m_exposed = false;
    bool m_shown = false;
    State m_state = State::Open;
};

}  // namespace Wz
