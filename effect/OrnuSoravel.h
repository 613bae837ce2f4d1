// The concrete effect: its identity towards the host, its programs and kernels, the
// control-rate step around the framework's processing, and the properties (value names,
// "Size" value strings, the DataToGui record) that the host, editor and scripts read.
#pragma once

#include <atomic>
#include <cstdint>

#include "adaptor/DataToGui.h"
#include "adaptor/OrnuAuBase.h"
#include "adaptor/ProductVersion.h"
#include "adaptor/TAUBuffer.h"
#include "effect/dsp/ControlRate.h"
#include "midi/LuaMIDIEngine.h"
#include "osc/OSCHelper.h"

class OrnuSoravel : public OrnuAuBase {
public:
    class CSoravelKernel;

    /// The instance's MIDI engine; its scripts' GUI flags live in the effect's DataToGui.
    class SorvLuaMIDIHelper : public Wz::LuaMIDIHelper {
    public:
        /// The OSC server's script functions are the scripts' too.
        SorvLuaMIDIHelper(ConstructionKey key, OrnuSoravel* effect, Wz::OSCHelper* osc);
        /// Script threads; every caller has limited index to 0..7.
        void setGUIBoolValue(int index, int value) override;
        bool getGUIBoolValue(int index) const override;
    };

    using PreComp = soravel::PreComp;
    using PreCompNoInterp = soravel::PreCompNoInterp;
    using FilterDesign = soravel::FilterDesign;

    static constexpr int kNumPrograms = 15;
    static constexpr int kNumChannels = 2;
    static constexpr VstInt32 kVersion = soravel::kHostVersion;  // 0x00010001

    /// Host's thread that calls the entry point.
    explicit OrnuSoravel(audioMasterCallback audioMaster);
    /// Host's interface thread (effClose). Closes and deletes the editor view first, then
    /// leaves the tracker, ends running scripts before the OSC tasks stop, so a remote call
    /// that loops ends at once.
    ~OrnuSoravel() override;

    // ---- identity (host threads) ---------------------------------------------------
    bool getEffectName(char* name) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 canDo(char* text) override;
    VstInt32 getPlugCategory() override;

    // ---- host state changes (host's interface thread, processing suspended) --------
    void resume() override;
    void setBlockSize(VstInt32 frames) override;
    /// Host threads. Parameter values are not announced to anyone on a program change;
    /// the OSC port follows the new program's parameter 18.
    void setProgram(VstInt32 index) override;
    /// The host's MIDI thread (usually the audio thread): the scripts' callbacks run here.
    VstInt32 processEvents(VstEvents* events) override;

    // ---- processing (host's audio thread) ------------------------------------------
    /// Blocks longer than the announced maximum run as several consecutive blocks.
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
    /// The control-rate step before the kernels; always answers true.
    bool PreRender(unsigned long frames);
    /// After the kernels: remembers the gains, smooths the envelope meters.
    void PostRender(unsigned long frames);

    // ---- Audio-Unit-style extensions (host and editor threads) ---------------------
    AUKernelBase* NewKernel() override;
    OSStatus GetParameterValueStrings(unsigned long scope, unsigned long element,
                                      ParameterValueStrings* out) override;
    OSStatus GetProperty(unsigned long id, unsigned long scope, unsigned long element,
                         void* data) override;
    OSStatus GetPropertyInfo(unsigned long id, unsigned long scope, unsigned long element,
                             unsigned long& size, unsigned char& writable) override;
    /// Any thread; the record's fields are atomics.
    DataToGui* GetDataToGui() const override { return &m_dataToGui; }
    /// Sizes the scratch blocks and zeroes the control records; once, from the constructor.
    virtual OSStatus Initialize();
    /// Stops the OSC tasks; destruction does the same through the OSC server's destructor.
    virtual void Cleanup();
    virtual int32_t Version() { return kVersion; }

    /// Resizes the kernels' scratch blocks; never while a block is processed.
    void OnMaxSliceChange(unsigned long frames);

    // ---- control state, read-only (audio thread) -----------------------------------
    const PreComp& GetPreComp() const { return m_controlRate.GetPreComp(); }
    const PreComp& GetPrevPreComp() const { return m_controlRate.GetPrevPreComp(); }
    bool PreCompChanged() const { return m_controlRate.PreCompChanged(); }
    const PreCompNoInterp& GetPreCompNoInterp() const { return m_controlRate.GetPreCompNoInterp(); }
    const FilterDesign& GetFilterDesign() const { return m_controlRate.GetFilterDesign(); }
    const soravel::FilterGlide& GetFilterGlide() const { return m_controlRate.GetFilterGlide(); }
    float Lfo1Phase() const { return m_controlRate.Lfo1Phase(); }
    float Lfo2Phase() const { return m_controlRate.Lfo2Phase(); }

protected:
    /// After a parameter change (the writer's thread): for the host's changes the OSC port
    /// follows parameter 18, and OSC subscribers are queued a notification.
    void ParameterChanged(int id, float native, const ParameterSideEffects& effects) override;

private:
    void LoadFactoryPrograms();
    /// The OSC port follows the current program's parameter 18 (0 switches it off).
    void ApplyPortRule();
    const CSoravelKernel& Kernel(size_t channel) const;

    // What the scripts reach lives longer than the engine: declared before it.
    // Written through the pointer handed out by GetDataToGui, also on a const effect.
    mutable DataToGui m_dataToGui;

    // Scripting and remote control. m_osc is destroyed (its tasks stopped, the scripts
    // detached from it) before m_midi, whose destruction stops the scripts and timers.
    Wz::LuaMIDIEngine<SorvLuaMIDIHelper> m_midi;
    Wz::OSCHelper m_osc;

    // Written by PreRender and read by the kernels on the audio thread.
    soravel::ControlRate m_controlRate;
    // Scratch blocks shared by both kernels (they run one after the other). Declared in
    // this order so that m_savedDelay is freed before m_oldOutput.
    TAUBuffer<float> m_oldOutput;
    TAUBuffer<float> m_savedDelay;
};
