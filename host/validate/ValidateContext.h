// One running validation section: its options, its own random source, the private
// environment it runs in, the module under test, and what it found.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "host/PluginLoader.h"
#include "host/validate/Validate.h"
#include "host/validate/ValidateFeatures.h"

namespace host {

class ValidateEnvironment;

class ValidateContext {
public:
    ValidateContext(std::string pluginPath, std::string section, const ValidationOptions& options,
                    const ValidateEnvironment& environment);
    ~ValidateContext();
    ValidateContext(const ValidateContext&) = delete;
    ValidateContext& operator=(const ValidateContext&) = delete;

    const std::string& pluginPath() const { return m_pluginPath; }
    const std::string& section() const { return m_section; }
    const ValidationOptions& options() const { return m_options; }
    const ValidateEnvironment& environment() const { return m_environment; }
    std::ostream& out() const;

    /// The section's seed: the options' seed mixed with the section name, so that one
    /// section replays alone with the same choices.
    uint32_t sectionSeed() const { return m_sectionSeed; }
    /// The section's generator; the section's own thread only (derive others from it).
    std::mt19937& random() { return m_random; }

    // ---- Findings (any thread) ---------------------------------------------------------
    void Fail(const std::string& message);
    /// Fails with the message when the condition is false; answers the condition.
    bool Check(bool condition, const std::string& message);
    /// Ends the section as skipped, unless it has already failed.
    void Skip(const std::string& reason);
    /// A measured figure, printed and kept, never judged.
    void Figure(const std::string& text);
    /// Printed before the section makes the module print something on purpose (an error it
    /// must report), so that a reader of the report does not take that line for a fault.
    void ExpectOutput(const std::string& text);
    bool failed() const { return m_failureCount.load() > 0; }
    SectionResult Result() const;

    // ---- The module under test (the section's own thread) ------------------------------
    /// Loaded on first use and kept for the section; null (and a failure) when it cannot be.
    PluginModule* module();
    /// Unloads the module kept by module(), e.g. before counting what unloading leaves.
    void ReleaseModule();
    /// What the module offers, probed once per section (scripts, OSC, the named gains).
    const ValidateFeatures& features();

private:
    std::string m_pluginPath;
    std::string m_section;
    const ValidationOptions& m_options;
    const ValidateEnvironment& m_environment;
    uint32_t m_sectionSeed;
    std::mt19937 m_random;

    mutable std::mutex m_lock;  // guards the findings below
    std::vector<std::string> m_failures;
    std::atomic<int> m_failureCount{0};
    std::vector<std::string> m_figures;
    std::string m_skipReason;

    std::unique_ptr<PluginModule> m_module;
    std::optional<ValidateFeatures> m_features;
};

}  // namespace host
