// A module on the framework that behaves well except for one fault, chosen at
// instantiation by SORAVEL_VALIDATION_FAULT, so that the tests can show that the validation
// catches each kind of fault it looks for (and passes the module without one). Only the
// editor's faults (and "plain-editor") give it an editor (FaultEditor). Never shipped.
#include <pthread.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "adaptor/AUKernelBase.h"
#include "adaptor/OrnuAuBase.h"
#include "effect/SoravelParameters.h"
#include "FaultEditor.h"

namespace {

enum class Fault {
    None,
    Overrun,       // writes one sample past the block
    InputWrite,    // writes into the input buffer
    InPlace,       // reads input it has already overwritten when buffers are shared
    NonFinite,     // puts a NaN into every block
    Allocation,    // allocates on the audio thread
    Lock,          // takes a mutex on the audio thread
    FpState,       // leaves flush-to-zero set in the host's MXCSR
    Subnormal,     // outputs subnormal numbers in silence
    SharedState,   // keeps signal state in a variable shared by every instance
    LeakedThread,  // starts a thread that outlives the module
    // With these the module has an editor (otherwise none): a plain window of its own.
    PlainEditor,       // none: the editor as it should be
    EditorWindowLeft,  // effEditClose leaves its window in the host's
    EditorNoSize,      // effEditGetRect gives no size
    EditorRefuses,     // effEditOpen answers 0
};

struct FaultName {
    const char* name;
    Fault fault;
};
constexpr FaultName kFaults[] = {
    {"overrun", Fault::Overrun},         {"input-write", Fault::InputWrite},
    {"in-place", Fault::InPlace},        {"non-finite", Fault::NonFinite},
    {"allocation", Fault::Allocation},   {"lock", Fault::Lock},
    {"fp-state", Fault::FpState},        {"subnormal", Fault::Subnormal},
    {"shared-state", Fault::SharedState}, {"leaked-thread", Fault::LeakedThread},
    {"plain-editor", Fault::PlainEditor},     {"editor-window-left", Fault::EditorWindowLeft},
    {"editor-no-size", Fault::EditorNoSize},  {"editor-refuses", Fault::EditorRefuses},
};

bool IsEditorFault(Fault fault) {
    return fault == Fault::PlainEditor || fault == Fault::EditorWindowLeft ||
           fault == Fault::EditorNoSize || fault == Fault::EditorRefuses;
}

Fault FaultFromEnvironment() {
    const char* text = std::getenv("SORAVEL_VALIDATION_FAULT");
    if (text)
        for (const FaultName& f : kFaults)
            if (std::strcmp(text, f.name) == 0) return f.fault;
    return Fault::None;
}

float g_shared = 0;  // deliberately one for all instances (Fault::SharedState)
std::mutex g_lock;   // Fault::Lock

// The leaked thread runs libc's pause itself, so that no code of the unloaded module ever
// runs on it; a signal handler's return just ends it inside libc.
using ThreadStart = void* (*)(void*);
ThreadStart PauseAsThreadStart() {
    return reinterpret_cast<ThreadStart>(reinterpret_cast<void (*)()>(&pause));
}

// out = in × (1 − mix / 200): "Mix" 0 passes the input bit for bit, like the effect.
class FaultKernel : public AUKernelBase {
public:
    FaultKernel(OrnuAuBase* owner, Fault fault) : AUKernelBase(owner), m_fault(fault) {}

    void Process(const float* source, float* destination, unsigned long frames, unsigned long,
                 bool&) override {
        const float gain = 1.0f - GetOwner()->GetCurrentProgram()->GetParameter(0) * 0.005f;
        for (unsigned long i = 0; i < frames; ++i) {
            float v = source[i] * gain;
            if (m_fault == Fault::InPlace && i > 0) v = 0.5f * (v + source[i - 1] * gain);
            if (m_fault == Fault::SharedState) {
                v += 0.001f * g_shared;
                g_shared = v;
            }
            if (m_fault == Fault::Subnormal && v == 0.0f) v = 1e-40f;
            destination[i] = v;
        }
        switch (m_fault) {
            case Fault::Overrun: destination[frames] = 0.0f; break;
            case Fault::InputWrite:
                if (source != destination && frames) const_cast<float*>(source)[0] = 0.25f;
                break;
            case Fault::NonFinite:
                if (frames) destination[frames / 2] = std::nanf("");
                break;
            case Fault::Allocation: {
                float* volatile scratch = new float[frames + 1];
                scratch[0] = 0;
                delete[] scratch;
                break;
            }
            case Fault::Lock: {
                std::lock_guard<std::mutex> guard(g_lock);
                break;
            }
            case Fault::FpState: _mm_setcsr(_mm_getcsr() | 0x8040); break;
            default: break;
        }
    }

private:
    Fault m_fault;
};

class ValidationFaultEffect : public OrnuAuBase {
public:
    explicit ValidationFaultEffect(audioMasterCallback audioMaster)
        : OrnuAuBase(audioMaster, 2, OrnuProgramBasic::Factory, astParamInfos),
          m_fault(FaultFromEnvironment()) {
        setNumInputs(2);
        setNumOutputs(2);
        setUniqueID(FourCC("VaFe"));
        canProcessReplacing(true);
        AddKernels();
        if (IsEditorFault(m_fault)) {
            FaultEditor::Behaviour behaviour;
            behaviour.leavesWindow = m_fault == Fault::EditorWindowLeft;
            behaviour.hasSize = m_fault != Fault::EditorNoSize;
            behaviour.opens = m_fault != Fault::EditorRefuses;
            setEditor(new FaultEditor(this, behaviour));
        }
        if (m_fault == Fault::LeakedThread) {
            pthread_t thread;
            if (pthread_create(&thread, nullptr, PauseAsThreadStart(), nullptr) == 0) pthread_detach(thread);
        }
    }
    AUKernelBase* NewKernel() override { return new FaultKernel(this, m_fault); }
    DataToGui* GetDataToGui() const override { return const_cast<DataToGui*>(&m_data); }

private:
    Fault m_fault;
    DataToGui m_data;
};

}  // namespace

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    return new ValidationFaultEffect(audioMaster);
}
