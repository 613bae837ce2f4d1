// An editor that follows parameter changes made outside it (host automation, programs).
#pragma once

#include "platform/vst/AEffEditor.h"

class OrnuEditor : public AEffEditor {
public:
    using AEffEditor::AEffEditor;
    /// Any thread that changed a parameter; value in native units.
    virtual void setParameter(int /*index*/, float /*value*/) {}
};
