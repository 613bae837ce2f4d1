/*
 * Keeps an effect's parameter values in its programs, in native units, and converts to and from
 * the host's 0..1 values at the edge. ChangeParameter stores a new value first and then runs the
 * notifications that the source's row asks for; setParameter only converts and forwards to it.
 * Value text comes from the virtual property calls where they answer, else from the number itself.
 * The base versions of those virtuals return error codes, so a derived effect overrides just what
 * it supports. Audio passes to the kernels that AddKernels made, and until that has run
 * processReplacing does nothing. The AudioUnit functions route property numbers to the virtuals.
 */
#include "adaptor/OrnuAuBase.h"

#include <cpuid.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "adaptor/AUKernelBase.h"
#include "adaptor/OrnuEditor.h"
#include "adaptor/ParameterMapping.h"

namespace {
constexpr const char* kVendor = "Brannoch";
constexpr size_t kDisplayBytes = 24;

// dest must hold maxChars + 1 bytes, because the terminator follows the copied characters. With
// maxChars 15, a 20-character name is cut to its first 15 and dest[15] becomes 0.
void CopyText(char* dest, const char* src, size_t maxChars) {
    size_t n = strnlen(src, maxChars);
    std::memcpy(dest, src, n);
    dest[n] = 0;
}
}  // namespace

OrnuAuBase::OrnuAuBase(audioMasterCallback audioMaster, int numPrograms, ProgramFactory factory,
                       ParamTable params)
    : AudioEffectX(audioMaster, numPrograms, kNumParams),
      m_params(params),
      m_programs(new OrnuProgram*[numPrograms]) {
    for (int i = 0; i < numPrograms; ++i) {
        m_programs[i] = factory();
        // Seeds the program directly instead of through ChangeParameter, so neither host nor
        // editor is told of defaults and no virtual hook runs during construction.
        for (int p = 0; p < kNumParams; ++p)
            m_programs[i]->SetParameter(p, m_params[p].defaultValue);
        m_programs[i]->SetName("Defaults");
    }
    m_curProgram.store(0, std::memory_order_relaxed);
}

OrnuAuBase::~OrnuAuBase() {
    // While the effect is still whole: closing may tell the host of an edit gesture's end.
    if (AEffEditor* editor = getEditor()) editor->close();
    // Programs and kernels belong to this object. They go after the editor has closed, because
    // editor controls read their values through GetCurrentProgram.
    for (int i = 0; i < m_numPrograms; ++i) delete m_programs[i];
    delete[] m_programs;
    for (AUKernelBase* k : m_kernels) delete k;
}

// NewKernel is virtual, so this has to be called from the derived constructor or later; from the
// base constructor it would reach the version that returns null. Call it once, after the output
// count is set: processReplacing uses a kernel's position as its channel number, and a second call
// would append kernels beyond the outputs.
void OrnuAuBase::AddKernels() {
    for (int c = 0; c < getNumOutputs(); ++c)
        if (AUKernelBase* k = NewKernel()) m_kernels.push_back(k);
}

// ---- parameters and programs ------------------------------------------------------

void OrnuAuBase::setParameter(VstInt32 index, float normalised) {
    // Checked here as well as in ChangeParameter, since the conversion below already reads the
    // table row.
    if (index < 0 || index >= kNumParams) return;
    ChangeParameter(index, ParameterValueFromLinear(normalised, m_params[index]),
                    ParameterSource::Host);
}

float OrnuAuBase::getParameter(VstInt32 index) {
    if (index < 0 || index >= kNumParams) return 0;
    return ParameterValueToLinear(GetCurrentProgram()->GetParameter(index), m_params[index]);
}

// A source whose row lacks the flag may store NaN or infinity, so readers of a program value
// cannot assume it is finite.
bool OrnuAuBase::Accepts(ParameterSource source, float native) {
    return !SideEffectsOf(source).refusesNonFinite || std::isfinite(native);
}

bool OrnuAuBase::ChangeParameter(int id, float native, ParameterSource source) {
    if (id < 0 || id >= kNumParams || !Accepts(source, native)) return false;
    const ParameterSideEffects& effects = SideEffectsOf(source);
    // Stored before anyone is told, so an editor, hook or host that reads the parameter back
    // during its notification gets the new value.
    GetCurrentProgram()->SetParameter(id, native);
    if (effects.tellsEditor)
        if (auto* editor = dynamic_cast<OrnuEditor*>(getEditor())) editor->setParameter(id, native);
    ParameterChanged(id, native, effects);
    if (effects.automatesHost) SetParameterAutomated(id, native);
    if (effects.refreshesDisplay) updateDisplay();
    return true;
}

void OrnuAuBase::setProgramName(char* name) { GetCurrentProgram()->SetName(name); }

void OrnuAuBase::getProgramName(char* name) {
    CopyText(name, GetCurrentProgram()->GetName(), OrnuProgramBasic::kNameBytes - 1);
}

bool OrnuAuBase::getProgramNameIndexed(VstInt32 /*category*/, VstInt32 index, char* text) {
    if (index < 0 || index >= m_numPrograms) return false;
    CopyText(text, m_programs[index]->GetName(), OrnuProgramBasic::kNameBytes - 1);
    return true;
}

void OrnuAuBase::getParameterName(VstInt32 index, char* text) {
    CopyText(text, m_params[index].name, 15);
}

void OrnuAuBase::getParameterLabel(VstInt32 index, char* text) {
    CopyText(text, ParameterUnitLabel(m_params[index].unit), 63);
}

// An indexed parameter tries its list of names first and property 33 only when it has no list; a
// value outside the list is shown as a number. With three names, 2.7 truncates to 2 and shows the
// third name, while 5 shows "5". Other units, Boolean apart, try property 33 and then format the
// number.
void OrnuAuBase::getParameterDisplay(VstInt32 index, char* text) {
    const float v = GetCurrentProgram()->GetParameter(index);
    const uint32_t unit = m_params[index].unit;

    auto fromProperty33 = [&]() {
        AudioUnitParameterStringFromValue record;
        record.inParamID = uint32_t(index);
        // Success alone is not enough: an override may return noErr and leave outString unset, and
        // then the numeric text is used.
        if (GetProperty(kAudioUnitProperty_ParameterStringFromValue, 0, 0, &record) == noErr &&
            record.outString) {
            CopyText(text, record.outString->c_str(), kDisplayBytes - 1);
            return true;
        }
        return false;
    };
    // Truncation of a value that does not fit an int is undefined; such values show as 0.
    auto truncated = [&]() -> long long {
        // The bound of 2.0e9 lies below 2147483647, so the later cast to int fits too. Truncation
        // goes toward zero, so -0.5 gives 0 and picks the first name.
        return std::isfinite(v) && std::fabs(v) < 2.0e9f ? (long long)v : 0;
    };

    if (unit == kAudioUnitParameterUnit_Indexed) {
        ParameterValueStrings names;
        if (GetParameterValueStrings(0, uint32_t(index), &names) == noErr) {
            long long i = truncated();
            if (i >= 0 && i < (long long)names.size()) {
                CopyText(text, names[size_t(i)].c_str(), kDisplayBytes - 1);
                return;
            }
        } else if (fromProperty33()) {
            return;
        }
        snprintf(text, 8, "%d", int(truncated()));
        return;
    }
    if (unit == kAudioUnitParameterUnit_Boolean) {
        std::strcpy(text, v == 0 ? "Off" : "On");
        return;
    }
    if (fromProperty33()) return;
    if (v >= 0) {
        float2string(v, text);
    } else {
        // The sign is written by hand and the magnitude formatted one byte further on, so -3.5
        // becomes '-' followed by the text of 3.5.
        text[0] = '-';
        float2string(-v, text + 1);
        text[kDisplayBytes - 1] = 0;
    }
}

bool OrnuAuBase::getVendorString(char* text) {
    std::strcpy(text, kVendor);
    return true;
}

VstIntPtr OrnuAuBase::SetParameterAutomated(int index, float native) {
    if (index < 0 || index >= kNumParams) return 0;
    const float normalised = ParameterValueToLinear(native, m_params[index]);
    // Without a host callback the result is 0, the same answer as for an index outside the table.
    if (!m_audioMaster) return 0;
    return callHost(audioMasterAutomate, index, 0, nullptr, normalised);
}

// ---- processing ------------------------------------------------------------------

void OrnuAuBase::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
    // One flag, false at the start of each block, is passed by reference to the kernels in turn,
    // so a later kernel sees what an earlier one wrote. Each kernel handles a single channel,
    // hence the count of 1.
    bool silence = false;
    for (size_t c = 0; c < m_kernels.size(); ++c)
        m_kernels[c]->Process(inputs[c], outputs[c], (unsigned long)frames, 1, silence);
}

// ---- properties ------------------------------------------------------------------

OSStatus OrnuAuBase::GetParameterValueStrings(unsigned long, unsigned long,
                                              ParameterValueStrings*) {
    // This error means "no value names" and sends getParameterDisplay on to property 33 for an
    // indexed parameter.
    return kAudioUnitErr_InvalidParameter;
}

OSStatus OrnuAuBase::GetProperty(unsigned long, unsigned long, unsigned long, void*) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus OrnuAuBase::GetPropertyInfo(unsigned long, unsigned long, unsigned long,
                                     unsigned long&, unsigned char&) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus OrnuAuBase::SetProperty(unsigned long, unsigned long, unsigned long, const void*,
                                 unsigned long) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus OrnuAuBase::AddPropertyListener(uint32_t id, PropertyListenerProc callback,
                                         void* userData) {
    // Room for 32 entries up front spares the first registrations a reallocation; it is not a
    // limit. Duplicates are kept, and each is called.
    if (m_propertyListeners.empty()) m_propertyListeners.reserve(32);
    m_propertyListeners.push_back({id, callback, userData});
    return noErr;
}

OSStatus OrnuAuBase::RemovePropertyListener(uint32_t id, PropertyListenerProc callback) {
    // Walks backwards so that an erase moves only entries already visited. userData is not
    // compared, so one call removes every registration of this callback for the id; finding none
    // is still noErr.
    for (size_t i = m_propertyListeners.size(); i-- > 0;) {
        const PropertyListener& l = m_propertyListeners[i];
        if (l.id == id && l.callback == callback)
            m_propertyListeners.erase(m_propertyListeners.begin() + long(i));
    }
    return noErr;
}

void OrnuAuBase::PropertyChanged(uint32_t id, uint32_t scope, uint32_t element) {
    for (size_t i = 0; i < m_propertyListeners.size(); ++i) {
        // Works on a copy, by index, because the callback may add or remove listeners and so move
        // the vector's storage. A listener added meanwhile is reached in this same pass.
        const PropertyListener l = m_propertyListeners[i];
        if (l.id == id) l.callback(l.userData, this, id, scope, element);
    }
}

bool OrnuAuBase::HasVectorUnit() {
    // 101 SSE3, 100 SSE2, 0 neither; asked once, from the processor itself.
    static const int sVectorUnitType = [] {
        unsigned eax, ebx, ecx, edx;
        // When the processor does not offer this leaf the registers are left unset, so they must
        // not be read.
        if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
        if (ecx & bit_SSE3) return 101;
        if (edx & bit_SSE2) return 100;
        return 0;
    }();
    return sVectorUnitType > 0;
}

// ---- property functions ----------------------------------------------------------

OSStatus AudioUnitGetProperty(OrnuAuBase* base, uint32_t id, uint32_t scope, uint32_t element,
                              void* data, unsigned long* /*size*/) {
    // For property 16 the element carries the parameter's number, and data must point to a
    // ParameterValueStrings.
    if (id == kAudioUnitProperty_ParameterValueStrings)
        return base->GetParameterValueStrings(scope, element,
                                              static_cast<ParameterValueStrings*>(data));
    return base->GetProperty(id, scope, element, data);
}

OSStatus AudioUnitGetPropertyInfo(OrnuAuBase* base, uint32_t id, uint32_t scope,
                                  uint32_t element, unsigned long* size,
                                  unsigned char* writable) {
    if (id == kAudioUnitProperty_ParameterValueStrings) {
        // The null output only asks whether names exist. On failure size and writable stay
        // untouched, unlike the path below, which writes them whatever the status.
        OSStatus status = base->GetParameterValueStrings(scope, element, nullptr);
        if (status == noErr) {
            if (size) *size = sizeof(ParameterValueStrings);
            if (writable) *writable = 0;
        }
        return status;
    }
    // Zeroed first, so an override that fails without setting them reports size 0 and not
    // writable.
    unsigned long s = 0;
    unsigned char w = 0;
    OSStatus status = base->GetPropertyInfo(id, scope, element, s, w);
    if (size) *size = s;
    if (writable) *writable = w;
    return status;
}

OSStatus AudioUnitSetProperty(OrnuAuBase* base, uint32_t id, uint32_t scope, uint32_t element,
                              const void* data, unsigned long size) {
    OSStatus status = base->SetProperty(id, scope, element, data, size);
    // Listeners run on the calling thread before this returns, and only after the new data has
    // been accepted.
    if (status == noErr) base->PropertyChanged(id, scope, element);
    return status;
}

OSStatus AudioUnitAddPropertyListener(OrnuAuBase* base, uint32_t id,
                                      OrnuAuBase::PropertyListenerProc callback,
                                      void* userData) {
    return base->AddPropertyListener(id, callback, userData);
}

OSStatus AudioUnitRemovePropertyListener(OrnuAuBase* base, uint32_t id,
                                         OrnuAuBase::PropertyListenerProc callback) {
    return base->RemovePropertyListener(id, callback);
}
