// The framework's pieces in-process: value mapping, texts, buffers, programs, properties.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "adaptor/AUKernelBase.h"
#include "adaptor/OrnuAuBase.h"
#include "adaptor/ParameterMapping.h"
#include "adaptor/TAUBuffer.h"
#include "effect/SoravelParameters.h"
#include "host/PluginLoader.h"

namespace {

// The smallest effect that can be constructed: it adds only the GUI data the base asks for. The
// callback is a parameter so that a test can also build an effect with no host.
class BareEffect : public OrnuAuBase {
public:
    explicit BareEffect(audioMasterCallback master = host::StandardHostCallback)
        : OrnuAuBase(master, 3, OrnuProgramBasic::Factory, astParamInfos) {}
    // The override is const but hands out a writable pointer, hence the cast.
    DataToGui* GetDataToGui() const override { return const_cast<DataToGui*>(&m_data); }
    DataToGui m_data;
};

// Equal ends leave a range of zero, which neither the linear nor the logarithmic mapping could
// divide by. Both directions answer the maximum, so even the conversion to linear gives 3 here and
// not a value in 0..1.
TEST(ValueMapping, EqualEndsAnswerTheMaximum) {
    const ParamInfo fixed{"Fixed", kAudioUnitParameterUnit_Generic, 3, 3, 3};
    const ParamInfo fixedHz{"FixedHz", kAudioUnitParameterUnit_Hertz, 5, 5, 5};
    EXPECT_EQ(ParameterValueFromLinear(0.2f, fixed), 3.0f);
    EXPECT_EQ(ParameterValueToLinear(7.0f, fixed), 3.0f);
    EXPECT_EQ(ParameterValueFromLinear(0.9f, fixedHz), 5.0f);
}

TEST(ValueMapping, RoundTripsAndIsNotClamped) {
    const ParamInfo beats{"Beats", kAudioUnitParameterUnit_Beats, 1, 9, 1};
    // 1 + 0.5 * (9 - 1) = 5. The two lines below go outside 0..1 and must extrapolate: 1.5 * 100 =
    // 150 and -0.5 * 110 = -55.
    EXPECT_EQ(ParameterValueFromLinear(0.5f, beats), 5.0f);
    EXPECT_EQ(ParameterValueFromLinear(1.5f, soravel::kMix), 150.0f);
    EXPECT_EQ(ParameterValueFromLinear(-0.5f, soravel::kFeedback), -55.0f);
    // The frequency scale is logarithmic, so 1 Hz, the geometric mean of 0.05 and 20, sits at the
    // middle.
    EXPECT_NEAR(ParameterValueToLinear(1.0f, soravel::kLfo1Speed), 0.5f, 1e-6);
    EXPECT_NEAR(ParameterValueToLinear(80.0f, soravel::kMix), 0.8f, 1e-6);
    AudioUnitParameter p;
    // Only the identifier is filled in; it has to be enough to find the range.
    p.mParameterID = soravel::kLfo2Speed;
    EXPECT_NEAR(AUParameterValueFromLinear(0.5f, &p), 1.0f, 1e-6);
}

TEST(DisplayText, PrecisionFollowsMagnitude) {
    // The number of decimals is chosen before rounding: 9.9999 counts as below ten, gets three
    // decimals and rounds up to 10.000. The huge value is cut to 23 characters.
    const std::vector<std::pair<float, std::string>> cases = {
        {0.5f, "0.500"}, {12.5f, "12.50"}, {150.0f, "150.0"}, {1000.0f, "1000"},
        {9.9999f, "10.000"}, {1e30f, std::string("1000000015047466219876688855040").substr(0, 23)}};
    for (const auto& [v, text] : cases) {
        char buffer[64];
        // Filled with a visible character, so that a missing terminator would show up as extra
        // text.
        std::memset(buffer, 'x', sizeof buffer);
        float2string(v, buffer);
        EXPECT_EQ(std::string(buffer), text) << v;
    }
}

TEST(DisplayText, NativeValuesAsHostsSeeThem) {
    BareEffect effect;
    struct Case {
        int index;
        float native;
        const char* text;
    };
    // Indexed values lose their fraction towards zero, so 4.7 shows 4. NaN and 1e20 have no int
    // equivalent and show 0.
    const Case cases[] = {
        {soravel::kEnvLfo1Speed, -0.5f, "-0.500"}, {soravel::kMix, 12.5f, "12.50"},
        {soravel::kFeedback, 150.0f, "150.0"},     {soravel::kDucking, 1000.0f, "1000"},
        {soravel::kSize, 4.7f, "4"},               {soravel::kSize, -3.0f, "-3"},
        {soravel::kSize, std::nanf(""), "0"},      {soravel::kSize, 1e20f, "0"},
        {soravel::kOscPortOffset, 12345678.0f, "1234567"},  // 8 bytes hold 7 digits
    };
    for (const Case& c : cases) {
        // Written straight into the program in native units, which lets values outside the
        // parameter's range reach the display code.
        effect.GetCurrentProgram()->SetParameter(c.index, c.native);
        char text[64];
        effect.getParameterDisplay(c.index, text);
        EXPECT_STREQ(text, c.text) << c.index << " " << c.native;
    }
}

TEST(Programs, NamesKeepThirtyOneCharacters) {
    OrnuProgramBasic program;
    const std::string forty(40, 'n');
    program.SetName(forty.c_str());
    EXPECT_EQ(std::string(program.GetName()), forty.substr(0, 31));
    // A null name clears the old one.
    program.SetName(nullptr);
    EXPECT_STREQ(program.GetName(), "");
}

TEST(Programs, FactoryCompletionFillsFromTheDefaultsOnce) {
    // Called twice because completion must be repeatable: the second call may not alter presets
    // that are already filled.
    soravel::CompleteFactoryPresets();
    soravel::CompleteFactoryPresets();
    const soravel::FactoryPreset& defaults = soravel::kFactoryPresets[0];
    EXPECT_STREQ(defaults.name, "Defaults");
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(defaults.values[i], astParamInfos[i].defaultValue) << i;
    // These two presets differ in the feedback path alone, 1 against 0, so that index is left out
    // of the comparison and checked on its own.
    const soravel::FactoryPreset& hard = soravel::kFactoryPresets[13];
    const soravel::FactoryPreset& deep = soravel::kFactoryPresets[14];
    for (int i = 0; i < kNumParams; ++i) {
        if (i == soravel::kFeedbackPath) continue;
        EXPECT_EQ(hard.values[i], deep.values[i]) << i;
    }
    EXPECT_EQ(hard.values[soravel::kFeedbackPath], 1.0f);
    EXPECT_EQ(deep.values[soravel::kFeedbackPath], 0.0f);
    EXPECT_EQ(hard.values[soravel::kFeedback], 110.0f);
}

TEST(AlignedBuffer, ViewIsAlignedAndSizeIsKept) {
    TAUBuffer<float> buffer;
    EXPECT_EQ(buffer.Get(), nullptr);
    // The sizes grow and then drop from 8192 to 5, so Size() has to follow the request and not the
    // largest block so far.
    for (unsigned long n : {1ul, 3ul, 17ul, 1024ul, 8192ul, 5ul}) {
        ASSERT_TRUE(buffer.Allocate(n));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.Get()) % 16, 0u) << n;
        EXPECT_EQ(buffer.Size(), n);
        for (unsigned long i = 0; i < n; ++i) buffer.Get()[i] = float(i);  // whole view writable
    }
    // The loop ended with 5 elements, so asking for 5 again must succeed and keep the same block.
    float* before = buffer.Get();
    ASSERT_TRUE(buffer.Allocate(5));
    EXPECT_EQ(buffer.Get(), before);  // same size: untouched
    buffer.Free();
    EXPECT_EQ(buffer.Get(), nullptr);
}

// Reached through the listeners' user pointer; collects the calls in the order they happen.
struct ListenerLog {
    std::vector<std::string> calls;
};

// Logs the element as well as the property, while ListenerB logs the property alone: a change of
// property 7, element 1 gives "A7:1" and "B7".
void ListenerA(void* user, OrnuAuBase*, uint32_t id, uint32_t, uint32_t element) {
    static_cast<ListenerLog*>(user)->calls.push_back("A" + std::to_string(id) + ":" +
                                                     std::to_string(element));
}
void ListenerB(void* user, OrnuAuBase*, uint32_t id, uint32_t, uint32_t) {
    static_cast<ListenerLog*>(user)->calls.push_back("B" + std::to_string(id));
}

TEST(PropertyListeners, OrderDuplicatesAndRemoval) {
    BareEffect effect;
    ListenerLog log;
    AudioUnitAddPropertyListener(&effect, 7, ListenerA, &log);
    AudioUnitAddPropertyListener(&effect, 7, ListenerB, &log);
    AudioUnitAddPropertyListener(&effect, 7, ListenerA, &log);  // duplicates allowed
    AudioUnitAddPropertyListener(&effect, 8, ListenerB, &log);
    effect.PropertyChanged(7, 0, 1);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"A7:1", "B7", "A7:1"}));
    log.calls.clear();
    // Removal goes by property and function, so both entries of ListenerA disappear while
    // ListenerB stays registered for 7 and 8.
    AudioUnitRemovePropertyListener(&effect, 7, ListenerA);  // every matching record
    effect.PropertyChanged(7, 0, 0);
    effect.PropertyChanged(8, 0, 0);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"B7", "B8"}));
}

TEST(Properties, BaseAnswersInvalidAndSetNotifiesOnlyOnSuccess) {
    BareEffect effect;
    ListenerLog log;
    AudioUnitAddPropertyListener(&effect, 33, ListenerB, &log);
    // A set that is refused must not reach the listener, so the log stays empty.
    EXPECT_EQ(AudioUnitSetProperty(&effect, 33, 0, 0, nullptr, 0), kAudioUnitErr_InvalidProperty);
    EXPECT_TRUE(log.calls.empty());
    ParameterValueStrings names;
    // Two refusals are told apart: property 16 is known but has nothing for element 2, whereas
    // 64001 is not a property at all.
    EXPECT_EQ(AudioUnitGetProperty(&effect, 16, 0, 2, &names, nullptr),
              kAudioUnitErr_InvalidParameter);
    unsigned long size = 99;
    unsigned char writable = 9;
    EXPECT_EQ(AudioUnitGetPropertyInfo(&effect, 16, 0, 2, &size, &writable),
              kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(AudioUnitGetPropertyInfo(&effect, 64001, 0, 0, &size, &writable),
              kAudioUnitErr_InvalidProperty);
}

TEST(Automation, HostReceivesTheNormalisedValue) {
    BareEffect effect;
    host::HostCallbackLog& log = host::CallbackLog();
    // The log is shared by the whole process and other tests may have added to it, so only the
    // increase counts.
    const int before = log.automateCalls;
    effect.GetCurrentProgram()->SetParameter(soravel::kMix, 75);
    // Takes the native value, 75 of 0..100; the host must receive 0.75.
    effect.SetParameterAutomated(soravel::kMix, 75);
    EXPECT_EQ(log.automateCalls, before + 1);
    EXPECT_EQ(log.lastAutomateIndex, soravel::kMix);
    EXPECT_FLOAT_EQ(log.lastAutomateValue, 0.75f);
    // With no callback there is nobody to tell, and the call answers 0 instead of jumping through
    // a null pointer.
    BareEffect noHost(nullptr);
    EXPECT_EQ(noHost.SetParameterAutomated(0, 10), 0);
}

// SSE2 belongs to the x86-64 baseline, so a vector unit must be reported there.
TEST(Platform, VectorUnitIsPresentOnX86_64) { EXPECT_TRUE(OrnuAuBase::HasVectorUnit()); }

}  // namespace
