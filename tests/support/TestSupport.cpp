#include "support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
    std::string templ = (fs::temp_directory_path() / "soravel-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) std::abort();
    m_path = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string TempDir::write(const std::string& relative, const std::string& content) const {
    fs::path p = fs::path(m_path) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
}

std::string TempDir::mkdir(const std::string& relative) const {
    fs::path p = fs::path(m_path) / relative;
    fs::create_directories(p);
    return p.string();
}

namespace {
const char* const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                  "SORAVEL_LOCAL_DATA", "SORAVEL_SYSTEM_DATA"};
}

struct IsolatedEnvironment::Saved {
    std::map<std::string, std::optional<std::string>> values;
};

IsolatedEnvironment::IsolatedEnvironment() : m_saved(new Saved) {
    for (const char* name : kVariables) {
        const char* v = getenv(name);
        m_saved->values[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    for (const std::string& d : {configHome(), dataHome(), localData(), systemData()})
        fs::create_directories(d);
    setenv("HOME", m_dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
    setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
    setenv("SORAVEL_LOCAL_DATA", localData().c_str(), 1);
    setenv("SORAVEL_SYSTEM_DATA", systemData().c_str(), 1);
}

IsolatedEnvironment::~IsolatedEnvironment() {
    for (auto& [name, value] : m_saved->values) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    delete m_saved;
}

std::string IsolatedEnvironment::userScripts() const {
    std::string p = dataHome() + "/Brannoch/Soravel/Scripts";
    fs::create_directories(p);
    return p;
}

std::string IsolatedEnvironment::localScripts() const {
    std::string p = localData() + "/Brannoch/Soravel/Scripts";
    fs::create_directories(p);
    return p;
}

void IsolatedEnvironment::LinkSystemFonts() const {
    std::error_code ec;
    fs::create_symlink("/usr/share/fonts", systemData() + "/fonts", ec);
}

std::string BuildDir() { return SORAVEL_BUILD_DIR; }
std::string SourceDir() { return SORAVEL_SOURCE_DIR; }
std::string SoravelModulePath() { return BuildDir() + "/Soravel/Soravel.so"; }
std::string FixtureModulePath(const std::string& name) {
    return BuildDir() + "/fixtures/" + name + "/" + name + ".so";
}

}  // namespace testsupport
