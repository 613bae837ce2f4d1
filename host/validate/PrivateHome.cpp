/*
 * Redirects six environment variables into folders below one root for the lifetime of an object.
 * The constructor records each old value before it overwrites the variable, and the destructor
 * replays that record.
 */
#include "host/validate/PrivateHome.h"

#include <cstdlib>
#include <filesystem>
#include <utility>

namespace host {

namespace {
constexpr const char* kScriptsBelowDomain = "/Brannoch/Soravel/Scripts";
}  // namespace

// m_root must be set in the initializer list, because configHome() and the other accessors used
// below build their paths from it.
PrivateHome::PrivateHome(const std::string& root) : m_root(root) {
    const std::pair<const char*, std::string> variables[] = {
        {"HOME", m_root},
        {"XDG_CONFIG_HOME", configHome()},
        {"XDG_DATA_HOME", dataHome()},
        {"XDG_CACHE_HOME", cacheHome()},
        {"SORAVEL_LOCAL_DATA", localData()},
        {"SORAVEL_SYSTEM_DATA", systemData()},
    };
    std::error_code ec;
    for (const auto& [name, folder] : variables) {
        const char* value = std::getenv(name);
        // An empty optional marks a variable that was not set, which the destructor unsets instead
        // of giving it an empty value.
        m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        std::filesystem::create_directories(folder, ec);
        setenv(name, folder.c_str(), 1);
    }
}

PrivateHome::~PrivateHome() {
    for (const auto& [name, value] : m_saved) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

std::string PrivateHome::userScripts() const { return dataHome() + kScriptsBelowDomain; }

std::string PrivateHome::localScripts() const { return localData() + kScriptsBelowDomain; }

}  // namespace host
