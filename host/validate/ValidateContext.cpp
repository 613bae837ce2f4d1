/*
 * Collects what one validation section finds and turns it into a SectionResult. Findings may
 * arrive from several threads, so the methods that touch them take m_lock; Check goes through Fail
 * and must not be called with that lock held. Failures and figures are printed as they arrive as
 * well as kept. The module and its features are created on first request without a lock, which is
 * why they belong to the section's own thread.
 */
#include "host/validate/ValidateContext.h"

#include <iostream>

#include "host/validate/ValidateEnvironment.h"

namespace host {

namespace {

// A section repeating one fault in a loop reports the first ones and counts the rest.
constexpr size_t kMaxKeptFailures = 25;

uint32_t MixSeed(uint32_t seed, const std::string& section) {
    uint32_t h = 2166136261u;  // FNV-1a of the name, then a final avalanche with the seed
    // The unsigned char keeps bytes above 0x7F from being sign-extended, so the hash does not
    // depend on whether plain char is signed.
    for (unsigned char c : section) h = (h ^ c) * 16777619u;
    uint32_t x = h ^ seed;
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

}  // namespace

// The options and environment are held by reference and must outlive the context. The seed is
// mixed from m_section, not from the moved-from parameter, so the declaration order of the members
// matters: m_section, m_sectionSeed, m_random.
ValidateContext::ValidateContext(std::string pluginPath, std::string section,
                                 const ValidationOptions& options,
                                 const ValidateEnvironment& environment)
    : m_pluginPath(std::move(pluginPath)),
      m_section(std::move(section)),
      m_options(options),
      m_environment(environment),
      m_sectionSeed(MixSeed(options.seed, m_section)),
      m_random(m_sectionSeed) {}

ValidateContext::~ValidateContext() = default;

std::ostream& ValidateContext::out() const { return m_options.out ? *m_options.out : std::cout; }

void ValidateContext::Fail(const std::string& message) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_failures.size() < kMaxKeptFailures) {
        m_failures.push_back(message);
        out() << "    FAIL " << message << std::endl;
    }
    // Counts past the kept limit too, so Result can tell how many were left out.
    m_failureCount++;
}

bool ValidateContext::Check(bool condition, const std::string& message) {
    if (!condition) Fail(message);
    return condition;
}

void ValidateContext::Skip(const std::string& reason) {
    std::lock_guard<std::mutex> guard(m_lock);
    // The first reason wins; later ones are ignored.
    if (m_skipReason.empty()) m_skipReason = reason;
}

void ValidateContext::Figure(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_figures.push_back(text);
    out() << "    " << text << std::endl;
}

void ValidateContext::ExpectOutput(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    out() << "    expected below: " << text << std::endl;
}

SectionResult ValidateContext::Result() const {
    std::lock_guard<std::mutex> guard(m_lock);
    SectionResult result;
    result.section = m_section;
    result.failures = m_failures;
    const int count = m_failureCount.load();
    // With 30 failures, 25 are listed and one closing line stands for the other 5.
    if (count > int(m_failures.size()))
        result.failures.push_back("… and " + std::to_string(count - int(m_failures.size())) +
                                  " more failures");
    result.figures = m_figures;
    result.skipReason = m_skipReason;
    // A failure outranks a skip, whichever came first.
    result.verdict = count > 0 ? Verdict::Failed
                     : !m_skipReason.empty() ? Verdict::Skipped
                                             : Verdict::Passed;
    return result;
}

PluginModule* ValidateContext::module() {
    if (!m_module) {
        m_module = std::make_unique<PluginModule>(m_pluginPath);
        if (!m_module->isLoaded()) {
            Fail("cannot load the module: " + m_module->error());
            // Dropping the unloaded object keeps m_module either null or usable. The next call
            // tries to load again and, if that fails, records another failure.
            m_module.reset();
            return nullptr;
        }
    }
    return m_module.get();
}

// Pointers obtained earlier from module() dangle after this; the next module() call loads afresh,
// while probed features stay cached.
void ValidateContext::ReleaseModule() { m_module.reset(); }

const ValidateFeatures& ValidateContext::features() {
    if (!m_features) m_features = ProbeFeatures(*this);
    return *m_features;
}

}  // namespace host
