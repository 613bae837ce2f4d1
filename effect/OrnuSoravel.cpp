#include "effect/OrnuSoravel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "adaptor/AUKernelBase.h"
#include "adaptor/OrnuInstanceTracker.h"
#include "adaptor/Preferences.h"
#include "editor/OrnuSoravelView.h"
#include "effect/ScopedFlushDenormals.h"
#include "effect/CSoravelKernel.h"
#include "effect/SoravelParameters.h"
#include "osc/OSCBasePort.h"

using namespace soravel;

namespace {
constexpr const char* kEffectName = "Soravel";
constexpr VstInt32 kUniqueId = FourCC("Wzso");
constexpr const char* kMidiCanDo = "receiveVstMidiEvent";

/// The parameters whose values property 33 names; "Size" is named by its value strings.
constexpr int kNamedByProperty33[] = {kMix, kDryMix, kFeedbackPath, kColour, kOscPortOffset};

// The meters' smoothing time, by its bit pattern so that no decimal rounding can move it.
constexpr float kMeterTime = std::bit_cast<float>(uint32_t(0xBCF5C28Fu));  // −0.03 s

static_assert(kNumFactoryPresets == OrnuSoravel::kNumPrograms);
}  // namespace

// ---- construction ----------------------------------------------------------------

OrnuSoravel::OrnuSoravel(audioMasterCallback audioMaster)
    : OrnuAuBase(audioMaster, kNumPrograms, OrnuProgramBasic::Factory, astParamInfos),
      m_midi(this, &m_osc),
      m_osc(this, &m_midi) {
    // m_dataToGui is all zero from its initialisers on; the scripts may use it from here.
    // They run now, so a script that reads parameters sees program 0 at the table defaults.
    m_midi.LuaInit();
    CompleteFactoryPresets();

    setNumInputs(kNumChannels);
    setNumOutputs(kNumChannels);
    setUniqueID(kUniqueId);
    canMono(true);
    canProcessReplacing(true);

    LoadFactoryPrograms();
    AddKernels();
    Initialize();
    // The view becomes the editor, and gui.lua runs now, so that the host knows the window's
    // size before it opens it. No X connection is made until then: hosts scan plug-ins
    // without a display.
    (new OrnuSoravelView(this, Wz::OSCHelper::ScriptFunctions(&m_osc)))
        ->PostConstructor(true, 0, 0);
    // Last: every instance another script can reach through the tracker is complete.
    OrnuInstanceTracker::AddInstance(this);
}

OrnuSoravel::~OrnuSoravel() {
    // The view first: an open editor still draws the DataToGui record, reads parameters and
    // holds sendOSC on m_osc. The base class would delete it only after every member here
    // has gone.
    AEffEditor* view = getEditor();
    setEditor(nullptr);
    delete view;
    OrnuInstanceTracker::RemoveInstance(this);
    // A remote call looping inside the MIDI state is interrupted now, so the OSC tasks stop
    // at once instead of when its budget ends. The members' own destruction stops the rest.
    m_midi.BeginShutdown();
    m_savedDelay.Free();
    m_oldOutput.Free();
}

void OrnuSoravel::LoadFactoryPrograms() {
    // Straight into the programs, not through setParameter: nobody is told.
    for (int i = 0; i < kNumPrograms; ++i) {
        const FactoryPreset& preset = kFactoryPresets[i];
        OrnuProgram* program = GetProgramAt(i);
        for (int id = 0; id < kNumParams; ++id) program->SetParameter(id, preset.values[id]);
        char name[OrnuProgramBasic::kNameBytes];
        std::snprintf(name, sizeof name, "%s", preset.name);
        program->SetName(name);
    }
}

AUKernelBase* OrnuSoravel::NewKernel() {
    return new CSoravelKernel(this, int(GetKernels().size()));
}

const OrnuSoravel::CSoravelKernel& OrnuSoravel::Kernel(size_t channel) const {
    // Every kernel of this effect comes from NewKernel.
    return *static_cast<const CSoravelKernel*>(GetKernels()[channel]);
}

OSStatus OrnuSoravel::Initialize() {
    OnMaxSliceChange((unsigned long)getBlockSize());
    m_controlRate.Reset();
    g_OSCBasePort.store(GetPrefOSCBasePort(), std::memory_order_relaxed);
    m_osc.CreateTask();
    return noErr;
}

void OrnuSoravel::Cleanup() { m_osc.DestroyTask(); }

void OrnuSoravel::OnMaxSliceChange(unsigned long frames) {
    m_oldOutput.Allocate(frames);
    m_savedDelay.Allocate(frames);
}

// ---- identity --------------------------------------------------------------------

bool OrnuSoravel::getEffectName(char* name) {
    std::strcpy(name, kEffectName);
    return true;
}

bool OrnuSoravel::getProductString(char* text) {
    std::strcpy(text, kEffectName);
    return true;
}

VstInt32 OrnuSoravel::getVendorVersion() { return kVersion; }

VstInt32 OrnuSoravel::canDo(char* text) { return std::strcmp(text, kMidiCanDo) == 0 ? 1 : 0; }

VstInt32 OrnuSoravel::getPlugCategory() { return kPlugCategEffect; }

// ---- host state changes ------------------------------------------------------------

void OrnuSoravel::resume() {
    AudioEffectX::resume();
    wantEvents(1);
}

void OrnuSoravel::setBlockSize(VstInt32 frames) {
    AudioEffectX::setBlockSize(frames);
    OnMaxSliceChange((unsigned long)frames);
}

void OrnuSoravel::setProgram(VstInt32 index) {
    AudioEffectX::setProgram(index);
    ApplyPortRule();
}

void OrnuSoravel::ParameterChanged(int id, float native, const ParameterSideEffects& effects) {
    if (effects.followsPort && id == kOscPortOffset) ApplyPortRule();
    if (effects.notifiesSubscribers) m_osc.NotifySetParam(id, native);
}

void OrnuSoravel::ApplyPortRule() {
    const float value = GetCurrentProgram()->GetParameter(kOscPortOffset);
    // Truncated towards zero; a value no port can come from (not finite, or a port
    // outside 1..65535) switches the server off like an offset of 0.
    const double offset = std::isfinite(value) ? std::trunc(double(value)) : 0.0;
    const double port = double(g_OSCBasePort.load(std::memory_order_relaxed)) + offset;
    if (offset != 0 && port >= 1 && port <= 65535)
        m_osc.SetPort(int(port));
    else
        m_osc.Disable();
}

VstInt32 OrnuSoravel::processEvents(VstEvents* events) { return m_midi.HandleVstEvents(events); }

OrnuSoravel::SorvLuaMIDIHelper::SorvLuaMIDIHelper(ConstructionKey key, OrnuSoravel* effect,
                                                  Wz::OSCHelper* osc)
    : LuaMIDIHelper(key, effect, {Wz::OSCHelper::ScriptFunctions(osc)}) {}

void OrnuSoravel::SorvLuaMIDIHelper::setGUIBoolValue(int index, int value) {
    Effect()->GetDataToGui()->guiBoolValues[index].store(value != 0 ? 1 : 0,
                                                         std::memory_order_relaxed);
}

bool OrnuSoravel::SorvLuaMIDIHelper::getGUIBoolValue(int index) const {
    return Effect()->GetDataToGui()->guiBoolValues[index].load(std::memory_order_relaxed) != 0;
}

// ---- processing --------------------------------------------------------------------

void OrnuSoravel::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
    if (frames <= 0) return;
    ScopedFlushDenormals flush;
    const size_t channels = std::min(GetKernels().size(), size_t(kNumChannels));
    const unsigned long total = (unsigned long)frames;
    // The kernels' scratch blocks hold the largest block announced; a host that sends
    // more gets its block rendered as consecutive blocks of at most that length.
    const unsigned long slice = std::min(m_oldOutput.Size(), m_savedDelay.Size());
    if (slice == 0) {
        // The scratch blocks could not be allocated: nothing can be rendered safely.
        for (size_t c = 0; c < channels; ++c) std::memset(outputs[c], 0, sizeof(float) * total);
        return;
    }
    float* in[kNumChannels];
    float* out[kNumChannels];
    for (unsigned long done = 0; done < total;) {
        const unsigned long n = std::min(total - done, slice);
        for (size_t c = 0; c < channels; ++c) {
            in[c] = inputs[c] + done;
            out[c] = outputs[c] + done;
        }
        if (PreRender(n)) {
            OrnuAuBase::processReplacing(in, out, VstInt32(n));
            PostRender(n);
        }
        done += n;
    }
}

// ---- control rate (host's audio thread) ---------------------------------------------

bool OrnuSoravel::PreRender(unsigned long frames) {
    const OrnuProgram& program = *GetCurrentProgram();
    float params[kNumParams];
    for (int id = 0; id < kNumParams; ++id) params[id] = program.GetParameter(id);
    float sum = 0.0f;
    const size_t kernels = GetKernels().size();
    for (size_t i = 0; i < kernels; ++i) sum += Kernel(i).GetState().envelope;
    const float delayTime =
        m_controlRate.PreRender(params, getSampleRate(), sum / float(kernels), frames);
    m_dataToGui.delayTime.store(delayTime, std::memory_order_relaxed);
    return true;
}

void OrnuSoravel::PostRender(unsigned long frames) {
    m_controlRate.PostRender();
    const float k = std::exp(float(frames) / (getSampleRate() * kMeterTime));
    const size_t meters = std::min(GetKernels().size(), size_t(2));
    for (size_t i = 0; i < meters; ++i) {
        const float e = Kernel(i).GetState().envelope;
        std::atomic<float>& meter = m_dataToGui.envelope[i];
        meter.store(e + (meter.load(std::memory_order_relaxed) - e) * k, std::memory_order_relaxed);
    }
}

// ---- properties --------------------------------------------------------------------

OSStatus OrnuSoravel::GetParameterValueStrings(unsigned long scope, unsigned long element,
                                               ParameterValueStrings* out) {
    if (!out) return noErr;
    if (scope == kAudioUnitScope_Global && element == kSize) {
        out->assign(std::begin(kSizeNames), std::end(kSizeNames));
        return noErr;
    }
    return OrnuAuBase::GetParameterValueStrings(scope, element, out);
}

OSStatus OrnuSoravel::GetProperty(unsigned long id, unsigned long scope, unsigned long element,
                                  void* data) {
    switch (id) {
        case kAudioUnitProperty_ParameterStringFromValue: {
            auto& record = *static_cast<AudioUnitParameterStringFromValue*>(data);
            record.outString.reset();
            const int param = record.inParamID < uint32_t(kNumParams) ? int(record.inParamID) : -1;
            if (std::find(std::begin(kNamedByProperty33), std::end(kNamedByProperty33), param) ==
                std::end(kNamedByProperty33))
                return kAudioUnitErr_InvalidParameter;
            const float value =
                record.inValue ? *record.inValue : GetCurrentProgram()->GetParameter(param);
            if (std::optional<const char*> name = ValueName(param, value)) record.outString = *name;
            return noErr;
        }
        case kSoravelProperty_DataToGui:
            *static_cast<DataToGui**>(data) = &m_dataToGui;
            return noErr;
        default:
            return OrnuAuBase::GetProperty(id, scope, element, data);
    }
}

OSStatus OrnuSoravel::GetPropertyInfo(unsigned long id, unsigned long scope, unsigned long element,
                                      unsigned long& size, unsigned char& writable) {
    switch (id) {
        case kAudioUnitProperty_ParameterStringFromValue:
            size = sizeof(AudioUnitParameterStringFromValue);
            writable = 0;
            return noErr;
        case kSoravelProperty_DataToGui:
            size = sizeof(DataToGui*);
            writable = 0;
            return noErr;
        default:
            return OrnuAuBase::GetPropertyInfo(id, scope, element, size, writable);
    }
}
