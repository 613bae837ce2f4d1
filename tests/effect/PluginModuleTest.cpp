// The built module as a host sees it: identity, programs, and the answers of the
// effect's properties, reached through the entry point of Soravel.so.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "adaptor/OrnuAuBase.h"
#include "host/PluginLoader.h"
#include "support/TestSupport.h"

namespace {

// Drives the built module through a host-side loader and checks its answers. Each test gets a
// fresh fixture that loads the module, creates one plugin and starts it at 44.1 kHz with blocks of
// 512, so a program or parameter set in one test does not reach the next. Some tests go through
// the plugin's dispatcher and process call; others take the effect object from Base() and query
// its Audio Unit style properties directly.
class SoravelModule : public testing::Test {
protected:
    // A fatal assertion here makes GoogleTest skip the test body, so the tests may use plugin
    // without checking it again.
    void SetUp() override {
        ASSERT_TRUE(module.isLoaded()) << module.error();
        plugin = std::make_unique<host::Plugin>(module.instantiate());
        ASSERT_NE(plugin->effect(), nullptr);
        plugin->start(44100.0f, 512);
    }
    // The cast is unchecked: it holds only as long as the effect the module creates derives from
    // OrnuAuBase.
    OrnuAuBase* Base() const {
        return static_cast<OrnuAuBase*>(AudioEffect::fromAeffect(plugin->effect()));
    }
    // Runs in place, with one pointer array serving as both input and output.
    void ProcessOneBlock() const {
        std::vector<float> l(512, 0.1f), r(512, -0.1f);
        float* io[2] = {l.data(), r.data()};
        plugin->process(io, io, 512);
    }

    // Members are destroyed in reverse order, so the plugin goes before the module that holds its
    // code. Keep this declaration order.
    host::PluginModule module{testsupport::SoravelModulePath()};
    std::unique_ptr<host::Plugin> plugin;
};

TEST_F(SoravelModule, Identity) {
    const AEffect* e = plugin->effect();
    EXPECT_EQ(e->uniqueID, FourCC("Wzso"));
    // Spells the packing out by hand, first letter in the highest byte, so that a mistake in
    // FourCC cannot hide behind the line above.
    EXPECT_EQ(e->uniqueID, ('W' << 24) | ('z' << 16) | ('s' << 8) | 'o');
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->numPrograms, 15);
    EXPECT_EQ(e->numParams, 19);
    EXPECT_TRUE(e->flags & effFlagsCanReplacing);
    EXPECT_EQ(plugin->effectName(), "Soravel");
    EXPECT_EQ(plugin->product(), "Soravel");
    EXPECT_EQ(plugin->vendor(), "Brannoch");
    char name[64] = {};
    EXPECT_EQ(plugin->dispatch(effGetEffectName, 0, 0, name), 1);  // answers true
    EXPECT_EQ(plugin->dispatch(effGetVendorVersion), 65537);
    EXPECT_EQ(plugin->dispatch(effGetPlugCategory), kPlugCategEffect);
    EXPECT_GT(host::CallbackLog().wantMidiCalls.load(), 0);  // resume asked for MIDI
}

// The rejected strings include near misses such as the plural "receiveVstMidiEvents", so a prefix
// comparison would fail this test.
TEST_F(SoravelModule, CanDoOnlyReceiveVstMidiEvent) {
    struct Case {
        const char* text;
        VstIntPtr answer;
    };
    for (const Case& c :
         {Case{"receiveVstMidiEvent", 1}, Case{"receiveVstEvents", 0}, Case{"sendVstMidiEvent", 0},
          Case{"receiveVstMidiEvents", 0}, Case{"", 0}}) {
        // The dispatcher takes a writable pointer, hence a local copy instead of the literal.
        std::string text = c.text;
        EXPECT_EQ(plugin->dispatch(effCanDo, 0, 0, text.data()), c.answer) << c.text;
    }
}

TEST_F(SoravelModule, FifteenFactoryProgramsStartingAtTheDefaults) {
    const char* const names[] = {"Defaults",      "With Feedback", "Subtle Shimmer", "Vibrato",
                                 "Oil Drum",      "Stereo Delay",  "Two LFOs",       "Ducky",
                                 "Env Mod Depth", "Env Mod Speed", "Murky Swirl",    "Bright Slap",
                                 "So Dark",       "Hard Crush",    "Deep Crush"};
    // Reading names by index must not switch programs: the next check still expects program 0.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(plugin->programNameIndexed(i), names[i]) << i;
    EXPECT_EQ(plugin->program(), 0);
    EXPECT_EQ(plugin->parameterDisplay(0), "50.00");
    EXPECT_EQ(plugin->parameterDisplay(2), "Comfortable");
    EXPECT_EQ(plugin->parameterDisplay(7), "Orange");
    EXPECT_EQ(plugin->parameterDisplay(18), "Off");
    // Loading a program must also change what the parameters display: parameter 7 goes from
    // "Orange" to "Infra-red".
    plugin->setProgram(12);
    EXPECT_EQ(plugin->program(), 12);
    EXPECT_EQ(plugin->programName(), "So Dark");
    EXPECT_EQ(plugin->parameterDisplay(1), "Filtered");
    EXPECT_EQ(plugin->parameterDisplay(7), "Infra-red");
}

// Two kinds of "no string" are kept apart. A parameter that has named values answers noErr and
// leaves the string unset when the value is not one of them; any other parameter answers an
// invalid-parameter error.
TEST_F(SoravelModule, StringFromValueNamesTheListedValuesOnly) {
    struct Case {
        uint32_t param;
        bool explicitValue;
        float value;
        OSStatus status;
        const char* name;  // null: no string
    };
    // The values must match exactly: 99.9 is not rounded up to "Wet". Id 19 is the first one past
    // the 19 parameters, 0 to 18.
    const Case cases[] = {
        {0, true, 100.0f, noErr, "Wet"},  // whatever the current value
        {0, true, 0.0f, noErr, "Dry"},
        {0, true, 99.9f, noErr, nullptr},
        {0, false, 0, noErr, nullptr},  // the current 50
        {1, true, 100.0f, noErr, "Filtered"},
        {6, true, 1.0f, noErr, "Inner"},
        {7, true, 0.5f, noErr, nullptr},
        {7, true, 1.0f, noErr, "Infra-red"},
        {18, false, 0, noErr, "Off"},
        {18, true, 3.0f, noErr, nullptr},
        {2, true, 2.0f, kAudioUnitErr_InvalidParameter, nullptr},  // by its value strings
        {3, true, 0.5f, kAudioUnitErr_InvalidParameter, nullptr},
        {19, true, 0.0f, kAudioUnitErr_InvalidParameter, nullptr},
        {0xFFFFFFFFu, false, 0, kAudioUnitErr_InvalidParameter, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "parameter " << c.param << " value " << c.value);
        AudioUnitParameterStringFromValue record;
        record.inParamID = c.param;
        // A null inValue asks about the current value. The row {0, false, 0} therefore queries 50,
        // which has no name, and not the 0 in the table, which would answer "Dry".
        record.inValue = c.explicitValue ? &c.value : nullptr;
        // Filled beforehand so the check below proves that the call clears the string, on the
        // error paths too.
        record.outString = "left over";
        EXPECT_EQ(AudioUnitGetProperty(Base(), kAudioUnitProperty_ParameterStringFromValue, 0, 0,
                                       &record, nullptr),
                  c.status);
        if (c.name)
            EXPECT_EQ(record.outString, std::string(c.name));
        else
            EXPECT_FALSE(record.outString.has_value());
    }
}

TEST_F(SoravelModule, PropertySizesAreThoseOfThisPlatform) {
    struct Case {
        uint32_t id;
        OSStatus status;
        unsigned long size;
    };
    for (const Case& c : {Case{kAudioUnitProperty_ParameterStringFromValue, noErr,
                               sizeof(AudioUnitParameterStringFromValue)},
                          Case{kSoravelProperty_DataToGui, noErr, sizeof(DataToGui*)},
                          Case{12345, kAudioUnitErr_InvalidProperty, 0}}) {
        // Both outputs start at values the successful rows do not expect, so the checks pass only
        // if the call really writes them.
        unsigned long size = 0;
        unsigned char writable = 1;
        EXPECT_EQ(AudioUnitGetPropertyInfo(Base(), c.id, 0, 0, &size, &writable), c.status) << c.id;
        // After an error only the status is checked; the outputs are left unspecified.
        if (c.status == noErr) {
            EXPECT_EQ(size, c.size) << c.id;
            EXPECT_EQ(writable, 0) << c.id;
        }
    }
}

TEST_F(SoravelModule, DataToGuiPropertyHandsOutTheRecord) {
    DataToGui* record = nullptr;
    EXPECT_EQ(AudioUnitGetProperty(Base(), kSoravelProperty_DataToGui, 0, 0, &record, nullptr),
              noErr);
    ASSERT_EQ(record, Base()->GetDataToGui());
    // The record exists before any audio has run, but its delay time is filled in by processing,
    // so it starts at 0.
    EXPECT_EQ(record->delayTime.load(), 0.0f);
    ProcessOneBlock();
    // By the reference rendering's formula, Size 2 gives 256 << 2 = 1024 stages, and 0.5 for
    // parameter 3 slows the clock 10.5 times: 1024 * 10.5 / 44100 = 0.2438 seconds.
    EXPECT_NEAR(record->delayTime.load(), 0.2438f, 1e-4f);  // program 0 at 44.1 kHz
}

// The last argument before the output pointer selects the parameter and the one before it the
// scope. Scope 1 is refused even for parameter 2, which does have strings.
TEST_F(SoravelModule, ValueStringsOnlyForSize) {
    ParameterValueStrings names;
    EXPECT_EQ(AudioUnitGetProperty(Base(), kAudioUnitProperty_ParameterValueStrings, 0, 2, &names,
                                   nullptr),
              noErr);
    EXPECT_EQ(names, (ParameterValueStrings{"Tiny", "Small", "Comfortable", "Large", "Very Large",
                                            "Huge"}));
    ParameterValueStrings none;
    EXPECT_EQ(AudioUnitGetProperty(Base(), kAudioUnitProperty_ParameterValueStrings, 0, 18, &none,
                                   nullptr),
              kAudioUnitErr_InvalidParameter);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(AudioUnitGetProperty(Base(), kAudioUnitProperty_ParameterValueStrings, 1, 2, &none,
                                   nullptr),
              kAudioUnitErr_InvalidParameter);
    // "Size" shown by name, with a value out of range shown as a number.
    plugin->setParameter(2, 0.5f);
    // setParameter takes a value from 0 to 1 across the six names: 0.5 lands on index 3 and 1.0 on
    // the last one, index 5.
    EXPECT_EQ(plugin->parameterDisplay(2), "Large");
    plugin->setParameter(2, 1.0f);
    EXPECT_EQ(plugin->parameterDisplay(2), "Huge");
}

TEST_F(SoravelModule, ProcessesStereoAudioEndToEnd) {
    std::vector<float> inL(512), inR(512), outL(512), outR(512);
    for (size_t i = 0; i < 512; ++i) {
        inL[i] = 0.5f * std::sin(0.03f * float(i));
        inR[i] = 0.5f * std::cos(0.05f * float(i));
    }
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    bool differs = false;
    // 100 blocks are 51200 samples, well past program 0's delay of 0.2438 s, or about 10750
    // samples, so the delayed signal is part of what is checked.
    for (int b = 0; b < 100; ++b) {
        plugin->process(in, out, 512);
        for (size_t i = 0; i < 512; ++i) {
            // A NaN compares unequal to everything and would count as a difference below, so
            // finiteness has to be asserted first.
            ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i]));
            differs |= outL[i] != inL[i] || outR[i] != inR[i];
        }
    }
    EXPECT_TRUE(differs);
}

}  // namespace
