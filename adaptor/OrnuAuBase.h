// The Audio-Unit-style effect framework on top of the VST layer: a parameter table,
// programs that hold the live values in native units, one kernel per output channel,
// and numbered properties with listeners.
#pragma once

#include <vector>

#include "adaptor/AudioUnitTypes.h"
#include "adaptor/DataToGui.h"
#include "adaptor/OrnuProgram.h"
#include "adaptor/ParameterSource.h"
#include "adaptor/ParameterTable.h"
#include "platform/vst/AudioEffectX.h"

class AUKernelBase;

class OrnuAuBase : public AudioEffectX {
public:
    using ProgramFactory = OrnuProgram* (*)();
    using PropertyListenerProc = void (*)(void* userData, OrnuAuBase* effect, uint32_t id,
                                          uint32_t scope, uint32_t element);

    /// params: the effect's parameter table, which outlives the effect.
    OrnuAuBase(audioMasterCallback audioMaster, int numPrograms, ProgramFactory factory,
               ParamTable params);
    ~OrnuAuBase() override;

    // ---- VST operations (host threads; processReplacing on the audio thread) -------
    /// Host threads, the audio thread included: ChangeParameter from the host.
    void setParameter(VstInt32 index, float normalised) override;
    float getParameter(VstInt32 index) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* text) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    bool getVendorString(char* text) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;

    // ---- Audio-Unit-style extensions -------------------------------------------------
    virtual AUKernelBase* NewKernel() { return nullptr; }
    /// Host threads (getParameterDisplay) and the editor's thread; no lock held. out null:
    /// only asks whether the parameter has value strings.
    virtual OSStatus GetParameterValueStrings(unsigned long scope, unsigned long element,
                                              ParameterValueStrings* out);
    /// Host threads (getParameterDisplay) and the editor's thread; no lock held.
    virtual OSStatus GetProperty(unsigned long id, unsigned long scope, unsigned long element,
                                 void* data);
    /// Host threads and the editor's thread; no lock held.
    virtual OSStatus GetPropertyInfo(unsigned long id, unsigned long scope,
                                     unsigned long element, unsigned long& size,
                                     unsigned char& writable);
    /// The editor's thread, like PropertyChanged, which follows a success.
    virtual OSStatus SetProperty(unsigned long id, unsigned long scope, unsigned long element,
                                 const void* data, unsigned long size);
    /// Interface thread only, like PropertyChanged.
    virtual OSStatus AddPropertyListener(uint32_t id, PropertyListenerProc callback,
                                         void* userData);
    virtual OSStatus RemovePropertyListener(uint32_t id, PropertyListenerProc callback);
    virtual DataToGui* GetDataToGui() const = 0;

    void PropertyChanged(uint32_t id, uint32_t scope, uint32_t element);

    // ---- parameter changes ---------------------------------------------------------
    /// The one way a parameter changes: stores the native value into the current program,
    /// then tells whom the source's row of side effects names (adaptor/ParameterSource.h),
    /// in the row's order. False, with nothing stored and nobody told, for an id outside
    /// the table or a value the source's row refuses. The thread of the writer (host
    /// threads, the audio thread included; the editor's; a script's; the OSC server task);
    /// takes no lock, and a script's writer may hold its script lock or the tracker lock.
    bool ChangeParameter(int id, float native, ParameterSource source);
    /// Any thread: whether ChangeParameter would take this value from this source.
    static bool Accepts(ParameterSource source, float native);
    /// Tells the host a native value already stored (setParameterAutomated stores a 0..1 one).
    VstIntPtr SetParameterAutomated(int index, float native);
    static bool HasVectorUnit();

    /// Any thread: the effect's parameter table.
    ParamTable ParamInfos() const { return m_params; }

    OrnuProgram* GetCurrentProgram() const { return m_programs[m_curProgram.load(std::memory_order_relaxed)]; }
    OrnuProgram* GetProgramAt(int index) const { return m_programs[index]; }
    const std::vector<AUKernelBase*>& GetKernels() const { return m_kernels; }

protected:
    /// One NewKernel per output channel, in channel order.
    void AddKernels();
    /// ChangeParameter's hook for what the framework does not know of (the OSC index's port
    /// and the OSC subscribers), after the editor is told; same threads, no lock held.
    virtual void ParameterChanged(int /*id*/, float /*native*/,
                                  const ParameterSideEffects& /*effects*/) {}

private:
    struct PropertyListener {
        uint32_t id;
        PropertyListenerProc callback;
        void* userData;
    };

    ParamTable m_params;
    OrnuProgram** m_programs;
    std::vector<AUKernelBase*> m_kernels;
    std::vector<PropertyListener> m_propertyListeners;
};

// Property functions in the Audio Unit API's shape, on the threads of the operations they
// call (the listener functions and AudioUnitSetProperty: the editor's thread only).
OSStatus AudioUnitGetProperty(OrnuAuBase* base, uint32_t id, uint32_t scope, uint32_t element,
                              void* data, unsigned long* size);
OSStatus AudioUnitGetPropertyInfo(OrnuAuBase* base, uint32_t id, uint32_t scope,
                                  uint32_t element, unsigned long* size,
                                  unsigned char* writable);
OSStatus AudioUnitSetProperty(OrnuAuBase* base, uint32_t id, uint32_t scope, uint32_t element,
                              const void* data, unsigned long size);
OSStatus AudioUnitAddPropertyListener(OrnuAuBase* base, uint32_t id,
                                      OrnuAuBase::PropertyListenerProc callback,
                                      void* userData);
OSStatus AudioUnitRemovePropertyListener(OrnuAuBase* base, uint32_t id,
                                         OrnuAuBase::PropertyListenerProc callback);
