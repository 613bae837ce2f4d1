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
#include "effect/CutoffGlide.h"
#include "midi/LuaMIDIEngine.h"
#include "osc/OSCHelper.h"

/// The OSC base port shared by every instance: the preference "OSC Base Port", read by
/// each instance's Initialize; an instance listens on this plus its parameter 18.
extern std::atomic<int32_t> g_OSCBasePort;

class OrnuSoravel : public OrnuAuBase {
public:
    class CSoravelKernel;

    /// The instance's MIDI engine; its scripts' GUI flags live in the effect's DataToGui.
    class SorvLuaMIDIHelper : public Wz::LuaMIDIHelper {
    public:
        using Wz::LuaMIDIHelper::LuaMIDIHelper;
        /// Script threads; every caller has limited index to 0..7.
        void setGUIBoolValue(int index, int value) override;
        bool getGUIBoolValue(int index) const override;
    };

    /// The gains a kernel cross-fades when they change between blocks. Compared
    /// byte for byte, so it has no padding.
    struct PreComp {
        float wet;         // "Mix" × 0.01
        float dryFilter;   // "Dry Mix" × 0.01: share of the colour-filtered input in the dry path
        float duckAmount;  // 1 − 10^("Ducking" × −0.05)
    };

    /// The other block-constant values of the signal path; they change without transition.
    struct PreCompNoInterp {
        float innerFeedback;  // taken straight from the stage being overwritten
        float outerFeedback;  // taken after the output filter
        float baseRate;       // delay-line stages clocked per sample
        float spreadRate;     // how much slower channel 1 is clocked
        float lfo1Depth;      // stages per sample, ≥ 0
        float lfo1Spread;     // channel 1's LFO 1 phase offset, cycles, 0..1
        float lfo2Depth;
        float lfo2Spread;
        float envelopeCoeff;  // one-pole coefficient of the kernels' envelope followers
        int32_t delayMask;    // delay-line length − 1 (a power of two)
    };

    /// The colour filter shared by every kernel: the coefficient set (b then a, which
    /// the kernels' evaluators point at) followed by the inputs of its design.
    struct FilterDesign {
        float b[6];
        float a[5];
        float gain;
        float cutoff;  // fraction of the sample rate
        float ripple;  // dB, negative
    };

    static constexpr int kNumPrograms = 15;
    static constexpr int kNumChannels = 2;
    static constexpr VstInt32 kVersion = soravel::kHostVersion;  // 0x00010001

    /// Host's thread that calls the entry point.
    explicit OrnuSoravel(audioMasterCallback audioMaster);
    /// Host's interface thread (effClose). Leaves the tracker first, ends running scripts
    /// before the OSC tasks stop, so a remote call that loops ends at once.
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
    /// Host threads, the audio thread included: stores the value, tells the editor, moves
    /// the OSC port for parameter 18 and queues a notification for OSC subscribers.
    void setParameter(VstInt32 index, float normalised) override;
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
    const PreComp& GetPreComp() const { return m_preComp; }
    const PreComp& GetPrevPreComp() const { return m_prevPreComp; }
    bool PreCompChanged() const { return m_preCompChanged; }
    const PreCompNoInterp& GetPreCompNoInterp() const { return m_preCompNoInterp; }
    const FilterDesign& GetFilterDesign() const { return m_filterDesign; }
    const soravel::FilterGlide& GetFilterGlide() const { return m_filterGlide; }
    float Lfo1Phase() const { return m_lfo1Phase; }
    float Lfo2Phase() const { return m_lfo2Phase; }

private:
    void LoadFactoryPrograms();
    /// The OSC port follows the current program's parameter 18 (0 switches it off).
    void ApplyPortRule();
    const CSoravelKernel& Kernel(size_t channel) const;
    /// Designs the colour filter for a cut-off unless it is the one designed already.
    void DesignFilter(float cutoff);
    /// Designs the block's pieces: one step towards the target per soravel::kGlidePieceFrames.
    void PlanFilterGlide(float target, unsigned long frames);

    // What the scripts reach lives longer than the engine: declared before it.
    // Written through the pointer handed out by GetDataToGui, also on a const effect.
    mutable DataToGui m_dataToGui;

    // Scripting and remote control. m_osc is destroyed (its tasks stopped, the scripts
    // detached from it) before m_midi, whose destruction stops the scripts and timers.
    Wz::LuaMIDIEngine<SorvLuaMIDIHelper> m_midi;
    Wz::OSCHelper m_osc;

    // Control-rate members, written by PreRender and read by the kernels on the audio thread.
    PreComp m_preComp{};
    PreComp m_prevPreComp{};
    bool m_preCompChanged = false;
    PreCompNoInterp m_preCompNoInterp{};
    float m_lfo1Phase = 0.0f;
    float m_lfo2Phase = 0.0f;
    // Scratch blocks shared by both kernels (they run one after the other). Declared in
    // this order so that m_savedDelay is freed before m_oldOutput.
    TAUBuffer<float> m_oldOutput;
    TAUBuffer<float> m_savedDelay;
    // A cut-off no computed value equals, so the first block designs the filter.
    FilterDesign m_filterDesign{{}, {}, 1.0f, -1.0f, -1.0f};
    soravel::FilterGlide m_filterGlide{};
};
