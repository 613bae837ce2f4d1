/*
 * An editor that, by its Behaviour flags, reports an empty size, refuses to open or leaves its
 * window behind on close. A successful open owns one X connection and one window; close runs
 * before a reopen and on destruction.
 */
#include "FaultEditor.h"

#include <X11/Xlib.h>

#include <cstdint>

#include "platform/x11/X11Connection.h"

namespace {
constexpr int kWidth = 200;
constexpr int kHeight = 100;
constexpr unsigned long kGrey = 0x808080;
}  // namespace

FaultEditor::FaultEditor(AudioEffect* effect, Behaviour behaviour)
    : AEffEditor(effect), m_behaviour(behaviour) {
    // Without hasSize getRect still succeeds but gives zero extents, while open makes a 200 x 100
    // window regardless.
    m_rect.right = m_behaviour.hasSize ? kWidth : 0;
    m_rect.bottom = m_behaviour.hasSize ? kHeight : 0;
}

FaultEditor::~FaultEditor() { close(); }

bool FaultEditor::getRect(ERect** rect) {
    *rect = &m_rect;
    return true;
}

bool FaultEditor::open(void* parent) {
    if (!m_behaviour.opens) return false;
    close();
    m_connection = std::make_unique<Wz::X11Connection>();
    Display* display = m_connection->Get();
    if (!display) return false;
    m_window = XCreateSimpleWindow(display, Window(reinterpret_cast<uintptr_t>(parent)), 0, 0,
                                   kWidth, kHeight, 0, 0, kGrey);
    XMapWindow(display, m_window);
    // Waits for the server to process the requests, so the window exists before open returns.
    XSync(display, False);
    return AEffEditor::open(parent);
}

void FaultEditor::close() {
    if (!m_connection) return;
    if (m_behaviour.leavesWindow) {
        // The window lives as long as the connection that made it.
        m_left = std::move(m_connection);
    } else if (!m_connection->Lost()) {
        XDestroyWindow(m_connection->Get(), m_window);
        XSync(m_connection->Get(), False);
    }
    m_connection.reset();
    AEffEditor::close();
}
