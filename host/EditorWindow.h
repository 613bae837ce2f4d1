// The top-level window soravel-host edit gives a plug-in's editor, as a host's plug-in
// window: the size the plug-in asked for, its name as the title, and the window manager's
// close button delivered as a message (WM_DELETE_WINDOW) instead of killing the connection.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace host {

class EditorWindow {
public:
    /// Creates and maps the window, and waits until it is mapped.
    EditorWindow(Display* display, int width, int height, const std::string& title);
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    Window id() const { return m_window; }
    /// Whether the event asks the window to close.
    bool isCloseRequest(const XEvent& event) const;
    /// The windows the plug-in made inside it.
    std::vector<Window> children() const;
    /// The window's pixels as rows of RGB bytes, top row first; empty when unreadable.
    std::vector<unsigned char> readPixels(int& width, int& height) const;

private:
    Display* m_display;
    Window m_window;
    Atom m_protocols;
    Atom m_deleteWindow;
};

}  // namespace host
