// The validation suite: drives a VST 2.4 module through its entry point as Linux hosts do
// and checks what they rely on (real unloading, finite audio at every rate and block size,
// automation from any thread, bad values, MIDI, a real-time audio path, denormal handling,
// a clean symbol table). Run by `soravel-host validate` and by tests/validation/.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace host {

/// What the audio thread did inside one plug-in call, as seen by an AudioThreadProbe.
struct AudioThreadCounts {
    uint64_t allocations = 0;  // operator new and the malloc family
    uint64_t frees = 0;        // operator delete and free
    uint64_t lockCalls = 0;    // mutex, rwlock and semaphore acquisitions that may block
    uint64_t lockWaits = 0;    // of those, the ones that found the lock taken
    uint64_t longestWaitNanoseconds = 0;  // a figure: how long the longest of them waited
};

/// Supplied by a program that intercepts the allocator and the locks (the validation test
/// program does); without one the real-time section is skipped.
class AudioThreadProbe {
public:
    virtual ~AudioThreadProbe() = default;
    /// Audio thread, right before a plug-in call: starts counting on the calling thread.
    virtual void Begin() const = 0;
    /// Audio thread, right after it: stops counting and answers what happened in between.
    virtual AudioThreadCounts End() const = 0;
};

struct ValidationOptions {
    static constexpr uint32_t kDefaultSeed = 0x5EED50A7;

    /// Every random choice derives from it (per section, so one section replays alone).
    uint32_t seed = kDefaultSeed;
    /// Names from ValidationSectionNames(); empty runs them all in that order.
    std::vector<std::string> sections;
    int loadCycles = 50;
    int concurrentInstances = 8;
    /// MIDI events sent by the MIDI section, over all its streams.
    int midiEvents = 200000;
    /// Whether "Mix" 0 with "Dry Mix" 0 must pass the input bit for bit (it does for the
    /// effect; a test module with another signal path turns it off).
    bool expectDryTransparency = true;
    /// Largest magnitude an output sample may reach with inputs within ±1.
    float outputBound = 16.0f;
    /// Null: the real-time section is skipped.
    const AudioThreadProbe* probe = nullptr;
    /// Where the report goes; null means the standard output.
    std::ostream* out = nullptr;
};

enum class Verdict { Passed, Failed, Skipped };

struct SectionResult {
    std::string section;
    Verdict verdict = Verdict::Passed;
    std::vector<std::string> failures;  // each with what was running and the seed's context
    std::string skipReason;
    std::vector<std::string> figures;  // measured costs and counts, never asserted
};

/// The sections in the order RunValidation runs them.
const std::vector<std::string>& ValidationSectionNames();

/// Runs one section in a private environment (HOME, XDG folders, preferences and scripts
/// folders of its own, restored afterwards) and prints its report.
SectionResult RunValidationSection(const std::string& pluginPath, const std::string& section,
                                   const ValidationOptions& options);

/// Runs the chosen sections and prints a summary. Answers 0 when none failed (skipped
/// sections do not fail), 1 otherwise, 2 for an unknown section name.
int RunValidation(const std::string& pluginPath, const ValidationOptions& options);

/// soravel-host validate: `words` follow the command name; answers the exit status.
int RunValidate(const std::vector<std::string>& words);

}  // namespace host
