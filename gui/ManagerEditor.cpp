/*
 * Ties the host's editor calls to one Manager and the window it draws in. Opening wraps the host's
 * window, then makes the manager, its control and its render task, in that order; closing undoes
 * this in reverse. Parameter changes enter through the listener, and the host's idle call runs the
 * listener's callbacks, which pass them on to the manager. Idle also dispatches the window's
 * events, so an open editor depends on being idled regularly.
 */
#include "gui/ManagerEditor.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

#include "adaptor/OrnuAuBase.h"
#include "gui/Manager.h"
#include "platform/x11/CustomControl.h"
#include "platform/x11/HostWindow.h"

namespace Wz {

ManagerEditor::ManagerEditor(OrnuAuBase* effect)
    : OrnuEditor(effect), m_ornuEffect(effect),
      m_listener(ListenerCallback, this, int(effect->getNumParams()), effect->ParamInfos()) {}

ManagerEditor::~ManagerEditor() { close(); }

void ManagerEditor::SetEditorSize(int width, int height) {
    m_rect.right = int16_t(width);
    m_rect.bottom = int16_t(height);
}

bool ManagerEditor::getRect(ERect** rect) {
    // Without a manager, the size last stored here still answers, so the host can ask before
    // opening.
    m_rect.top = 0;
    m_rect.left = 0;
    if (m_manager) {
        m_rect.right = int16_t(m_manager->GetWidth());
        m_rect.bottom = int16_t(m_manager->GetHeight());
    }
    *rect = &m_rect;
    return true;
}

bool ManagerEditor::open(void* window) {
    if (isOpen()) close();
    if (!window) return false;
    // The host's pointer carries an X window id in its value; it is not dereferenced.
    m_window = HostWindow::Open(HostWindow::WindowId(reinterpret_cast<uintptr_t>(window)));
    if (!m_window) return false;
    m_manager = CreateManager();
    if (!m_manager) {
        m_window.reset();
        return false;
    }
    AEffEditor::open(window);
    m_manager->CreateControl(0, 0);
    m_manager->CreateRenderTask();
    // The new elements have seen no changes yet, so every parameter is sent to them once.
    ProgramChanged();
    return true;
}

namespace {

// Managers whose render task did not stop: the task still draws with them, so they are kept,
// with all they own, for good (the list itself is never freed either).
void KeepForGood(std::unique_ptr<Manager> manager) {
    static std::mutex lock;
    static auto* kept = new std::vector<Manager*>;
    std::lock_guard<std::mutex> guard(lock);
    // Releasing the pointer keeps the manager's destructor from running.
    kept->push_back(manager.release());
}

}  // namespace

void ManagerEditor::close() {
    // The task must have ended before the manager is deleted. After a failed stop the move leaves
    // m_manager null, so the reset below deletes nothing.
    if (m_manager && !m_manager->DestroyRenderTask()) {
        m_manager->Abandon();
        KeepForGood(std::move(m_manager));
    }
    m_manager.reset();
    // Goes after the manager, whose destructor still takes its control out of this window.
    m_window.reset();
    AEffEditor::close();
}

void ManagerEditor::idle() {
    if (!m_window) return;
    m_window->DispatchEvents();
    if (m_window->ConnectionLost()) {
        std::fprintf(stderr, "Soravel: the editor's connection to the X server is gone; the "
                             "editor is closed\n");
        // This clears m_window, so later idle calls return at once and the message appears once.
        close();
        return;
    }
    if (m_attached) m_listener.DoCallbacks();
}

namespace {

// What X makes of the key (Return 13, KP_Enter 3, BackSpace 8, the keypad's digits, minus
// and point as such); 0 for a key without a character.
char CharacterOf(const VstKeyCode& key) {
    switch (key.virt) {
        case VKEY_BACK: return 8;
        case VKEY_RETURN: return 13;
        case VKEY_ENTER: return 3;
        case VKEY_SUBTRACT: return '-';
        case VKEY_DECIMAL: return '.';
        default: break;
    }
    // The keypad digits are consecutive: VKEY_NUMPAD7 gives '0' + 7, which is '7'.
    if (key.virt >= VKEY_NUMPAD0 && key.virt <= VKEY_NUMPAD9) return char('0' + key.virt - VKEY_NUMPAD0);
    return key.character > 0 && key.character < 128 ? char(key.character) : 0;
}

}  // namespace

bool ManagerEditor::onKeyDown(VstKeyCode& key) {
    const char character = CharacterOf(key);
    // False, for a key without a character too, leaves the key to the host.
    return m_manager && character && m_manager->KeyPressed(character);
}

void ManagerEditor::setParameter(int index, float value) { m_listener.Notify(index, value); }

void ManagerEditor::ProgramChanged() {
    if (m_attached) m_listener.UpdateAll(m_ornuEffect);
}

void ManagerEditor::EmbedControl(CustomControl& control) { control.Show(); }

void ManagerEditor::ListenerCallback(void* editor, void* object, long parameterID, float value) {
    auto* self = static_cast<ManagerEditor*>(editor);
    if (self->m_attached) Manager::ParameterListener(self->m_attached, object, parameterID, value);
}

}  // namespace Wz
