// Base of a plug-in editor as the host's dispatcher sees it (effEdit… opcodes).
#pragma once

#include "platform/vst/AEffect.h"

class AudioEffect;

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect) : m_effect(effect) {}
    virtual ~AEffEditor() = default;

    /// Host's interface thread. Points *rect at the editor's size; answers true when it has one.
    virtual bool getRect(ERect** rect) {
        *rect = nullptr;
        return false;
    }
    /// Host's interface thread. ptr is the parent window (an X11 Window on Linux).
    virtual bool open(void* ptr) {
        m_systemWindow = ptr;
        return true;
    }
    virtual void close() { m_systemWindow = nullptr; }
    virtual bool isOpen() const { return m_systemWindow != nullptr; }
    /// Host's interface thread, periodically while open.
    virtual void idle() {}
    virtual bool setKnobMode(VstInt32 /*mode*/) { return false; }
    /// Host's interface thread: a key the host hands over instead of letting the window
    /// system deliver it; true when the editor used it (the host then leaves it alone).
    virtual bool onKeyDown(VstKeyCode& /*key*/) { return false; }

    AudioEffect* getEffect() const { return m_effect; }

protected:
    AudioEffect* m_effect;
    void* m_systemWindow = nullptr;
};
