// An effect and an editor built into the test program itself, for the tests that look
// inside the manager: the effect tells a log of its own what it sends the host, the editor's
// manager shows its render bits and its control.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "adaptor/OrnuAuBase.h"
#include "effect/SoravelParameters.h"
#include "gui/Manager.h"
#include "gui/ManagerEditor.h"

namespace guitest {

/// What the in-process effects sent their host, in order ("beginEdit 0", "updateDisplay").
inline std::vector<std::string>& HostCalls() {
    static std::vector<std::string> calls;
    return calls;
}

inline VstIntPtr RecordingHostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*,
                                       float opt) {
    switch (opcode) {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterBeginEdit:
            HostCalls().push_back("beginEdit " + std::to_string(index));
            return 1;
        case audioMasterEndEdit:
            HostCalls().push_back("endEdit " + std::to_string(index));
            return 1;
        case audioMasterAutomate:
            HostCalls().push_back("automate " + std::to_string(index) + " " + std::to_string(opt));
            return 0;
        case audioMasterUpdateDisplay:
            HostCalls().push_back("updateDisplay");
            return 1;
        default:
            return 0;
    }
}

class ProbeManager : public Wz::Manager {
public:
    using Manager::Manager;
    /// The render bits set since the last call.
    uint32_t TakeRenderEvents() { return m_renderEvent.Wait(0); }
    Wz::CustomControl* Control() const { return m_control.get(); }
    bool RegionsMade() const { return !m_needTrackingRegions; }
    const std::vector<Wz::UIElement*>& Elements() const { return m_elements; }
};

/// Builds whatever the test asks for into a fresh manager on each open.
class InProcessEditor : public Wz::ManagerEditor {
public:
    using Build = void (*)(ProbeManager& manager);
    InProcessEditor(OrnuAuBase* effect, Build build) : ManagerEditor(effect), m_build(build) {
        SetEditorSize(400, 300);
    }
    ~InProcessEditor() override { close(); }
    ProbeManager* Probe() const { return static_cast<ProbeManager*>(GetManager()); }

protected:
    std::unique_ptr<Wz::Manager> CreateManager() override {
        auto manager = std::make_unique<ProbeManager>(this, kNumParams);
        manager->SetWindowSize(400, 300);
        if (m_build) m_build(*manager);
        return manager;
    }

private:
    Build m_build;
};

class InProcessEffect : public OrnuAuBase {
public:
    explicit InProcessEffect(InProcessEditor::Build build = nullptr)
        : OrnuAuBase(RecordingHostCallback, 1, OrnuProgramBasic::Factory, astParamInfos) {
        setEditor(new InProcessEditor(this, build));
    }
    DataToGui* GetDataToGui() const override { return const_cast<DataToGui*>(&m_data); }
    InProcessEditor& Editor() const { return *static_cast<InProcessEditor*>(getEditor()); }

private:
    DataToGui m_data;
};

}  // namespace guitest
