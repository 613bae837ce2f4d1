// The validation suite run against the built modules, one test per section, and against a
// module with one deliberate fault at a time, to show that each check catches its fault.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "host/PluginLoader.h"
#include "host/validate/Validate.h"
#include "support/TestSupport.h"
#include "support/XvfbServer.h"

#ifdef SORAVEL_VALIDATION_INTERPOSER
#include "AudioThreadInterposer.h"
#endif

namespace {

// One row of the section grid. A path is not checked when the row is made; the test does that, so
// a module that was not built appears as a skipped test.
struct ModuleCase {
    const char* label;
    std::string path;
    bool dryTransparency;  // the fixture's "Mix" is a plain gain: 0 is silence
};

// GoogleTest finds this by argument-dependent lookup when it prints a test's parameter. Without it
// a struct that has no stream operator is printed as raw bytes.
void PrintTo(const ModuleCase& module, std::ostream* out) { *out << module.label; }

const std::vector<ModuleCase>& Modules() {
    static const std::vector<ModuleCase> modules = {
        {"Soravel", testsupport::SoravelModulePath(), true},
        {"AdaptorTestEffect", testsupport::FixtureModulePath("AdaptorTestEffect"), false},
    };
    return modules;
}

std::string FaultModulePath() {
    return testsupport::BuildDir() + "/validation/ValidationFaultEffect/ValidationFaultEffect.so";
}

// Starting point for the sections run here. The probe is set only in a build with the interposer;
// otherwise the field keeps its default. Callers get their own copy and adjust it for their case.
host::ValidationOptions Options() {
    host::ValidationOptions options;
#ifdef SORAVEL_VALIDATION_INTERPOSER
    options.probe = &validationtest::InterposingProbe();
#endif
    return options;
}

// Puts each failure on an indented line of its own, to follow an assertion's message. Gives an
// empty string when there are no failures.
std::string Findings(const host::SectionResult& result) {
    std::string text;
    for (const std::string& f : result.failures) text += "\n  " + f;
    return text;
}

// ---- the suite against the built modules ------------------------------------------------

using SectionCase = std::tuple<ModuleCase, std::string>;

class ValidationSection : public ::testing::TestWithParam<SectionCase> {};

/// The editor section opens editors on the program's private X server.
bool NeedsAndHasDisplay(const std::string& section, std::string& why) {
    // Other sections return here without asking for the private server, so they run on machines
    // where it cannot start, and the reason stays untouched.
    if (section != "editor") return true;
    testsupport::XvfbServer& server = testsupport::PrivateXServer();
    why = server.Error();
    return server.Running();
}

// The three skips come before the verdict is judged: module not built, no private server for the
// editor section, or the section itself reporting that it was skipped. Past them, anything but
// Passed is a failure.
TEST_P(ValidationSection, Passes) {
    const auto& [module, section] = GetParam();
    if (!std::filesystem::exists(module.path)) GTEST_SKIP() << module.path << " is not built";
    std::string why;
    if (!NeedsAndHasDisplay(section, why)) GTEST_SKIP() << "no private X server: " << why;
    host::ValidationOptions options = Options();
    options.expectDryTransparency = module.dryTransparency;
    const host::SectionResult result = host::RunValidationSection(module.path, section, options);
    if (result.verdict == host::Verdict::Skipped) GTEST_SKIP() << result.skipReason;
    EXPECT_EQ(result.verdict, host::Verdict::Passed) << Findings(result);
}

// GoogleTest accepts only letters, digits and underscores in a parameterised test's name, and the
// names must be unique. Soravel with the section "bad-values" becomes Soravel_bad_values.
std::string SectionCaseName(const ::testing::TestParamInfo<SectionCase>& info) {
    std::string name = std::string(std::get<0>(info.param).label) + "_" + std::get<1>(info.param);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// Pairs each module with each name the validation reports, so a section added to that list is
// tested here without a change to this file.
INSTANTIATE_TEST_SUITE_P(Modules, ValidationSection,
                         ::testing::Combine(::testing::ValuesIn(Modules()),
                                            ::testing::ValuesIn(host::ValidationSectionNames())),
                         SectionCaseName);

// ---- the editor section --------------------------------------------------------------------

TEST(EditorSection, PassesOnTheEditorTestModule) {
    std::string why;
    if (!NeedsAndHasDisplay("editor", why)) GTEST_SKIP() << "no private X server: " << why;
    const host::SectionResult result = host::RunValidationSection(
        testsupport::FixtureModulePath("GuiTestEffect"), "editor", Options());
    // A skipped section fails here, unlike in the grid above: the display has already been
    // checked, so the skip reason is printed with the findings.
    EXPECT_EQ(result.verdict, host::Verdict::Passed) << Findings(result) << result.skipReason;
    // A pass alone would not show that the editor was really opened repeatedly. The check depends
    // on the wording and on the count of 50 in the section's figures, so a change to either must
    // be made here too.
    bool cycled = false;
    for (const std::string& figure : result.figures)
        cycled |= figure.find("50 editor open/close cycles") != std::string::npos;
    EXPECT_TRUE(cycled);
}

TEST(EditorSection, IsSkippedWithoutADisplay) {
    const char* display = std::getenv("DISPLAY");
    // Copied because the pointer from getenv may no longer be valid once the variable is removed.
    // Afterwards the pointer is only compared with null, to tell whether the variable was set.
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    const host::SectionResult result = host::RunValidationSection(
        testsupport::FixtureModulePath("GuiTestEffect"), "editor", Options());
    // The environment belongs to the whole process, so later tests need the display back. If it
    // was unset before, it stays unset.
    if (display) setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(result.verdict, host::Verdict::Skipped);
    EXPECT_EQ(result.skipReason, "no X display (DISPLAY is not set)");
}

// ---- the interposers see what a module does ------------------------------------------------

#ifdef SORAVEL_VALIDATION_INTERPOSER

void* Opaque(void* p) {
    asm volatile("" : : "r"(p) : "memory");  // keeps the allocation from being elided
    return p;
}

TEST(AudioThreadProbe, CountsAllocationsAndLocksOfThisThreadOnly) {
    const host::AudioThreadProbe& probe = validationtest::InterposingProbe();
    std::mutex mutex;
    probe.Begin();
    std::free(Opaque(std::malloc(24)));
    delete static_cast<int*>(Opaque(new int(3)));
    mutex.lock();
    mutex.unlock();
    std::thread([] { std::free(Opaque(std::malloc(8))); }).join();  // another thread: not counted
    const host::AudioThreadCounts counts = probe.End();
    // The thread's own start allocates on this thread; the other thread's malloc does not count.
    EXPECT_GE(counts.allocations, 2u);
    EXPECT_GE(counts.frees, 2u);
    EXPECT_GE(counts.lockCalls, 1u);
    // An empty window must count nothing, which shows that Begin starts afresh and does not add to
    // the counts of the window before.
    probe.Begin();
    const host::AudioThreadCounts none = probe.End();
    EXPECT_EQ(none.allocations + none.frees + none.lockCalls, 0u);
}

// Forces one contended lock in a fixed order: the holder takes the mutex, this thread blocks on
// it, and only then does the holder release it.
TEST(AudioThreadProbe, TellsAWaitFromAFreeLock) {
    const host::AudioThreadProbe& probe = validationtest::InterposingProbe();
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    std::atomic<bool> held{false};
    std::thread holder([&] {
        pthread_mutex_lock(&mutex);
        held = true;
        // glibc marks a mutex with waiters with a lock word of 2: release only then, so the
        // other thread has certainly found it taken.
        while (__atomic_load_n(&mutex.__data.__lock, __ATOMIC_ACQUIRE) != 2) std::this_thread::yield();
        pthread_mutex_unlock(&mutex);
    });
    while (!held) std::this_thread::yield();
    // Begins after the thread has been started and the mutex is known to be held, so the window
    // contains a single lock call. That is why the counts below can be exact.
    probe.Begin();
    pthread_mutex_lock(&mutex);
    const host::AudioThreadCounts counts = probe.End();
    pthread_mutex_unlock(&mutex);
    holder.join();
    EXPECT_EQ(counts.lockCalls, 1u);
    EXPECT_EQ(counts.lockWaits, 1u);
}

TEST(AudioThreadProbe, SeesWhatALoadedModuleAllocates) {
    const std::string path = testsupport::FixtureModulePath("AdaptorTestEffect");
    host::PluginModule module(path);
    ASSERT_TRUE(module.isLoaded()) << module.error();
    const host::AudioThreadProbe& probe = validationtest::InterposingProbe();
    probe.Begin();
    // Loading the module is outside the window; only the instantiation is counted.
    AEffect* effect = module.instantiate();
    const host::AudioThreadCounts counts = probe.End();
    ASSERT_NE(effect, nullptr);
    // Declared after the module, so it is destroyed before it.
    host::Plugin plugin(effect);
    EXPECT_GT(counts.allocations, 0u) << "the module's allocations do not reach the interposer";
}

// ---- each fault is caught -------------------------------------------------------------------

struct FaultCase {
    const char* fault;  // SORAVEL_VALIDATION_FAULT; "" for none
    const char* section;
    const char* finding;  // a part of the expected failure; null: the section passes
};

// The rows with a finding show that a fault is caught. The rows with null run the same six
// sections without a fault, so a failure above can be put down to the fault and not to the test
// module itself.
const FaultCase kFaultCases[] = {
    {"overrun", "audio", "written outside"},
    {"input-write", "audio", "input buffers were written"},
    {"in-place", "audio", "in-place processing differs"},
    {"non-finite", "audio", "non-finite output"},
    {"allocation", "realtime", "allocations"},
    {"lock", "realtime", "lock calls"},
    {"fp-state", "denormals", "leaves MXCSR"},
    {"subnormal", "denormals", "subnormal output samples"},
    {"shared-state", "concurrency", "differs from the instance alone"},
    {"leaked-thread", "lifecycle", "threads alive right after unload"},
    {"editor-window-left", "editor", "the editor's window is still there after effEditClose"},
    {"editor-no-size", "editor", "effEditGetRect gave 0 x 0 before the editor was opened"},
    {"editor-refuses", "editor", "effEditOpen answered 0"},
    {"", "audio", nullptr},
    {"", "realtime", nullptr},
    {"", "denormals", nullptr},
    {"", "concurrency", nullptr},
    {"", "lifecycle", nullptr},
    {"plain-editor", "editor", nullptr},
};

class FaultDetection : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultDetection, IsReported) {
    const FaultCase& c = GetParam();
    const std::string path = FaultModulePath();
    // A missing module is a failure here, not a skip, since without it no detection would be
    // tested.
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    std::string why;
    if (!NeedsAndHasDisplay(c.section, why)) GTEST_SKIP() << "no private X server: " << why;
    // Must be set before the section runs, because the effect reads it in its constructor. It is
    // removed straight after the run, ahead of the assertions and the early return, so no way out
    // of the checks leaves it set for later tests.
    setenv("SORAVEL_VALIDATION_FAULT", c.fault, 1);
    host::ValidationOptions options = Options();
    options.loadCycles = 3;
    // More than one instance is needed for the shared-state fault, which passes signal from one
    // instance to another through a global.
    options.concurrentInstances = 4;
    const host::SectionResult result = host::RunValidationSection(path, c.section, options);
    unsetenv("SORAVEL_VALIDATION_FAULT");
    if (!c.finding) {
        EXPECT_EQ(result.verdict, host::Verdict::Passed) << Findings(result);
        return;
    }
    // Skipped does not count as caught either. The assertion ends the test, so the search below
    // runs only on a failed section.
    ASSERT_EQ(result.verdict, host::Verdict::Failed) << "the " << c.fault << " fault went unnoticed";
    bool found = false;
    // One matching failure is enough; a fault may cause other findings as well. The match is on
    // part of the text, so rewording a message in the validation means changing the table.
    for (const std::string& f : result.failures) found |= f.find(c.finding) != std::string::npos;
    EXPECT_TRUE(found) << "no finding mentions \"" << c.finding << "\":" << Findings(result);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultDetection, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             // Rows without a fault are named by the word none and stay distinct
                             // through their section, as in none_audio; "input-write" gives
                             // input_write_audio.
                             std::string name = std::string(*info.param.fault ? info.param.fault : "none") +
                                                "_" + info.param.section;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

#endif  // SORAVEL_VALIDATION_INTERPOSER

}  // namespace
