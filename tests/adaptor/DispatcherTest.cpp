// The framework driven through a real module's entry point, as a host drives it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "host/PluginLoader.h"
#include "support/TestSupport.h"

namespace {

// Resolved during static initialisation and used by the fixture as well as the module tests.
const std::string kModule = testsupport::FixtureModulePath("AdaptorTestEffect");

// Gives each test its own module object and started plugin, so a test can change parameters and
// programs without restoring them.
class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        module = std::make_unique<host::PluginModule>(kModule);
        // A fatal failure in SetUp makes googletest skip the test body, so the tests use the
        // plugin without checking it. TearDown still runs, and resetting an empty pointer does
        // nothing.
        ASSERT_TRUE(module->isLoaded()) << module->error();
        plugin = std::make_unique<host::Plugin>(module->instantiate());
        ASSERT_NE(plugin->effect(), nullptr);
        plugin->start(44100, 512);
    }
    void TearDown() override {
        // The plugin goes first: its code lives in the module, and destroying it after the unload
        // would call into unmapped memory.
        plugin.reset();
        module.reset();
    }
    // Declared before the plugin, so that plain member destruction, which runs in reverse, also
    // ends the plugin first.
    std::unique_ptr<host::PluginModule> module;
    std::unique_ptr<host::Plugin> plugin;
};

TEST_F(DispatcherTest, RecordDescribesTheEffect) {
    AEffect* e = plugin->effect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->numParams, 19);
    EXPECT_EQ(e->numPrograms, 4);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->uniqueID, FourCC("AdTe"));
    EXPECT_TRUE(e->flags & effFlagsCanReplacing);
    EXPECT_FALSE(e->flags & effFlagsHasEditor);
    EXPECT_EQ(plugin->dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(plugin->vendor(), "Brannoch");
}

TEST_F(DispatcherTest, FreshProgramsHoldTheTableDefaults) {
    for (int p = 0; p < 4; ++p) EXPECT_EQ(plugin->programNameIndexed(p), "Defaults");
    EXPECT_FLOAT_EQ(plugin->getParameter(0), 0.5f);                 // Mix 50 of 0..100
    EXPECT_EQ(plugin->parameterDisplay(0), "50.00");
    EXPECT_EQ(plugin->parameterDisplay(8), "5.000");                // LFO 1 Speed
    EXPECT_EQ(plugin->parameterDisplay(2), "2");                    // Size, indexed
}

TEST_F(DispatcherTest, TextsAreCutToWhatHostBuffersHold) {
    // 15 characters and the terminator fill 16 bytes, so the rest of the name is dropped.
    EXPECT_EQ(plugin->parameterName(17), "Env->LFO 1 Spre");
    EXPECT_EQ(plugin->parameterName(3), "Delay Time");
    // The full name has 34 characters; 31 and a terminator make 32 bytes, which leaves "A test
    // effect whose name is lon".
    EXPECT_EQ(plugin->effectName(), std::string("A test effect whose name is longer").substr(0, 31));
    EXPECT_EQ(plugin->effectName().size(), 31u);

    const std::string forty(40, 'x');
    // A writable copy, because the dispatcher takes its buffer through a non-const pointer.
    std::string name = forty;
    plugin->dispatch(effSetProgramName, 0, 0, name.data());
    EXPECT_EQ(plugin->programName(), std::string(23, 'x'));  // what a 24-byte buffer holds
    // A host buffer of exactly 24 bytes is never overrun.
    std::array<char, 32> guarded;
    // The marker shows how far the write reaches: 23 characters and the terminator take bytes 0 to
    // 23, so bytes 24 to 31 must still hold '#'.
    guarded.fill('#');
    plugin->dispatch(effGetProgramName, 0, 0, guarded.data());
    EXPECT_EQ(std::string(guarded.data()), std::string(23, 'x'));
    for (size_t i = 24; i < guarded.size(); ++i) EXPECT_EQ(guarded[i], '#');
}

TEST_F(DispatcherTest, LabelsByUnit) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "%"}, {1, "%"}, {5, "%"}, {8, "Hz"}, {11, "Hz"}, {14, "dB"}, {2, ""}, {3, ""}, {18, ""}};
    for (const auto& [index, label] : cases) EXPECT_EQ(plugin->parameterLabel(index), label) << index;
}

TEST_F(DispatcherTest, NormalisedValuesMapToNativeUnits) {
    struct Case {
        int index;
        float normalised;
        const char* display;
    };
    // Index 2 is tried on both sides of a rounding step: 0.5 gives 3, while 0.49 lands just below
    // 2.5, stays under 3 after the half is added, and shows 2. Index 15 is linear: -1 + 0.25 * 2 =
    // -0.5.
    const Case cases[] = {
        {8, 0.5f, "1.000"},   // hertz: the geometric mean of 0.05 and 20
        {8, 0.0f, "0.050"},   {8, 1.0f, "20.00"},
        {2, 0.5f, "3"},       // indexed: floor(2.5 + 0.5)
        {2, 0.49f, "2"},      {18, 0.03f, "3"},
        {5, 1.0f, "110.0"},   {3, 0.25f, "0.250"},
        {15, 0.25f, "-0.500"}, // -1..1, negative display
    };
    for (const Case& c : cases) {
        plugin->setParameter(c.index, c.normalised);
        EXPECT_EQ(plugin->parameterDisplay(c.index), c.display) << c.index << " " << c.normalised;
    }
    plugin->setParameter(8, 0.5f);
    // The value passes through the logarithmic mapping and back, hence a tolerance instead of
    // exact equality.
    EXPECT_NEAR(plugin->getParameter(8), 0.5f, 1e-6);
}

TEST_F(DispatcherTest, ProgramsKeepTheirOwnValues) {
    plugin->setParameter(0, 0.25f);
    // Program 2 must still show its default of 0.5; the 0.25 written above belongs to program 0
    // and has to be there on return.
    plugin->setProgram(2);
    EXPECT_EQ(plugin->program(), 2);
    EXPECT_FLOAT_EQ(plugin->getParameter(0), 0.5f);
    plugin->setProgram(0);
    EXPECT_FLOAT_EQ(plugin->getParameter(0), 0.25f);
}

TEST_F(DispatcherTest, BadHostInputAnswersDefinedValues) {
    bool ok = true;
    // Four programs take the indices 0 to 3, so 4 is the first one past the end.
    plugin->programNameIndexed(4, &ok);
    EXPECT_FALSE(ok);
    plugin->programNameIndexed(-1, &ok);
    EXPECT_FALSE(ok);
    // An index outside the programs leaves the selection where it was, here at program 0.
    plugin->setProgram(99);
    plugin->setProgram(-1);
    EXPECT_EQ(plugin->program(), 0);
    // Parameter indices out of range.
    plugin->setParameter(19, 0.5f);
    plugin->setParameter(-1, 0.5f);
    EXPECT_EQ(plugin->getParameter(19), 0.0f);
    EXPECT_EQ(plugin->parameterName(19), "");
    EXPECT_EQ(plugin->parameterDisplay(-5), "");
    // The 19 parameters take the indices 0 to 18, so 19 is refused and 0 is accepted.
    EXPECT_EQ(plugin->dispatch(effCanBeAutomated, 19), 0);
    EXPECT_EQ(plugin->dispatch(effCanBeAutomated, 0), 1);
    // Null buffers where a host may pass them.
    for (VstInt32 op : {effGetParamName, effGetParamLabel, effGetParamDisplay, effGetProgramName,
                        effGetProgramNameIndexed, effGetEffectName, effGetVendorString,
                        effGetProductString, effCanDo, effSetProgramName, effProcessEvents,
                        effEditGetRect})
        EXPECT_EQ(plugin->dispatch(op, 0, 0, nullptr), 0) << op;
    // No editor: opening one answers 0, closing and idling are harmless.
    EXPECT_EQ(plugin->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(0x1234)), 0);
    // Starts non-null so that the check below shows the dispatcher wrote null itself and did not
    // just leave the pointer alone.
    ERect* rect = reinterpret_cast<ERect*>(0x1);
    EXPECT_EQ(plugin->dispatch(effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(rect, nullptr);
    plugin->dispatch(effEditIdle);
    plugin->dispatch(effEditClose);
    // Unknown and unusual opcodes answer 0.
    for (VstInt32 op : {VstInt32(effGetChunk), VstInt32(effGetTailSize), 200, -3, 1000000})
        EXPECT_EQ(plugin->dispatch(op, 0, 0, nullptr), 0) << op;
    // Nonsense rates and block sizes are ignored; processing still works afterwards.
    plugin->dispatch(effSetSampleRate, 0, 0, nullptr, std::nanf(""));
    plugin->dispatch(effSetBlockSize, 0, -5);
    std::vector<float> in(64, 1.0f), out(64, 0.0f);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out.data(), out.data()};
    plugin->process(ins, outs, 64);
    // Parameter 0 is still at its default of 0.5 despite the bad indices above, so an input of 1.0
    // comes out as 0.5.
    EXPECT_FLOAT_EQ(out[10], 0.5f);
    // Zero frames and a null input list leave nothing to compare; these two calls only have to
    // return.
    plugin->process(ins, outs, 0);
    plugin->process(nullptr, outs, 64);
}

// The channels carry opposite signs, so swapped or shared kernels would show in the output. At a
// mix of 0.5 the last sample, 31, becomes 15.5 on the left and -15.5 on the right.
TEST_F(DispatcherTest, EachKernelProcessesItsChannel) {
    plugin->setParameter(0, 0.5f);
    std::vector<float> l(32), r(32), ol(32), orr(32);
    for (int i = 0; i < 32; ++i) {
        l[size_t(i)] = float(i);
        r[size_t(i)] = -float(i);
    }
    float* ins[2] = {l.data(), r.data()};
    float* outs[2] = {ol.data(), orr.data()};
    plugin->process(ins, outs, 32);
    EXPECT_FLOAT_EQ(ol[31], 15.5f);
    EXPECT_FLOAT_EQ(orr[31], -15.5f);
    // In place, as hosts often pass it.
    float* inplace[2] = {l.data(), r.data()};
    // This run reuses the input arrays, so it also relies on the first run having left them
    // unchanged: l[31] must still be 31 to come out as 15.5.
    plugin->process(inplace, inplace, 32);
    EXPECT_FLOAT_EQ(l[31], 15.5f);
}

// The module exports its two entry points and nothing else, and really leaves the process.
TEST(ModuleTest, ExportsOnlyTheEntryPoints) {
    for (const std::string& path : {kModule, testsupport::SoravelModulePath()}) {
        // Only the second module may be absent; the fixture module is required and is not skipped.
        if (path != kModule && access(path.c_str(), R_OK) != 0) continue;  // not built yet
        // nm lists the dynamic symbols the module defines, leaving out its imports, and awk keeps
        // the last column, the name. The quotes let the path contain spaces.
        const std::string cmd = "nm -D --defined-only '" + path + "' | awk '{print $NF}'";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        // A set, since the order in which nm prints the names does not matter.
        std::set<std::string> symbols;
        char line[512];
        while (fgets(line, sizeof line, p)) {
            // fgets keeps the newline, which has to go before the name can match.
            std::string s(line);
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
            if (!s.empty()) symbols.insert(s);
        }
        pclose(p);
        EXPECT_EQ(symbols, (std::set<std::string>{"VSTPluginMain", "main"})) << path;
    }
}

TEST(ModuleTest, DlcloseUnloadsTheModule) {
    {
        // Declared before the plugin and so destroyed after it; both are gone at the closing
        // brace, before the check below.
        host::PluginModule module(kModule);
        ASSERT_TRUE(module.isLoaded());
        host::Plugin plugin(module.instantiate());
        plugin.start(48000, 256);
    }
    // RTLD_NOLOAD returns a handle only if the library is already resident and does not load it,
    // so null means that the last reference is gone. Any other open handle to this module in the
    // process would make the check fail.
    EXPECT_EQ(dlopen(kModule.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(ModuleTest, EntryPointRefusesAHostThatAnswersNoVersion) {
    host::PluginModule module(kModule);
    ASSERT_TRUE(module.isLoaded());
    // Captures nothing, so it converts to the plain function pointer a host callback is. It
    // answers 0 to every opcode, the version query included, and the entry point must then return
    // no effect.
    auto silentHost = [](AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) -> VstIntPtr {
        return 0;
    };
    EXPECT_EQ(module.instantiate(silentHost), nullptr);
}

}  // namespace
