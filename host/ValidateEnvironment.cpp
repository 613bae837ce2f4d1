/*
 * Gives a validation a throwaway home. The constructor saves six environment variables, makes a
 * uniquely named temporary folder, points the variables into it and writes a preferences file
 * naming an OSC base port. The script methods and MarkerPath() work below that same folder, and
 * the destructor restores the variables before deleting it. The environment belongs to the whole
 * process, so no other thread may be using it while an object is made or destroyed.
 */
#include "host/ValidateEnvironment.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/ValidateFeatures.h"
#include "host/ValidateProcFs.h"

namespace fs = std::filesystem;

namespace host {

namespace {

const char* const kVariables[] = {"HOME",          "XDG_CONFIG_HOME",    "XDG_DATA_HOME",
                                  "XDG_CACHE_HOME", "SORAVEL_LOCAL_DATA", "SORAVEL_SYSTEM_DATA"};

constexpr const char* kScriptsBelowDomain = "/Brannoch/Soravel/Scripts";

// Several validations (and other OSC tests) may run at once on one machine: each picks a
// block of ports from its process id and moves on while any port of the block is taken.
int ChooseOscBasePort() {
    constexpr int kFirst = 20000, kBlock = 128, kBlocks = 340;
    // The multiplication and the shift scatter neighbouring process ids, so that validations
    // started together tend to begin at different blocks.
    const unsigned start = (unsigned(getpid()) * 2654435761u) >> 8;
    for (unsigned attempt = 0; attempt < 64; ++attempt) {
        // 37 shares no factor with 340, so the 64 attempts try 64 different blocks. With start 5,
        // attempt 1 gives block 42 and base 20000 + 42 * 128 = 25376; the highest possible base is
        // 63392, whose 128 ports still end below 65536.
        const int base = kFirst + int((start + attempt * 37) % kBlocks) * kBlock;
        bool free = true;
        for (int offset = 0; offset <= kMaxOscOffset && free; ++offset)
            free = !procfs::UdpPortBound(base + offset);
        if (free) return base;
    }
    return kFirst;
}

}  // namespace

ValidateEnvironment::ValidateEnvironment() {
    for (const char* name : kVariables) {
        const char* value = std::getenv(name);
        // An empty optional keeps "not set" apart from "set to an empty text", so the destructor
        // knows when to unset.
        m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    std::error_code ec;
    std::string templ = (fs::temp_directory_path(ec) / "soravel-validate-XXXXXX").string();
    // mkdtemp writes the final name over the X's in templ. m_root is assigned only after it
    // succeeds, so after a failure the destructor has no folder to delete.
    if (!mkdtemp(templ.data())) {
        m_error = "cannot make a private folder under " + fs::temp_directory_path(ec).string();
        return;
    }
    m_root = templ;
    const std::string config = m_root + "/config", data = m_root + "/data";
    for (const std::string& folder : {config, data, m_root + "/cache", m_root + "/local",
                                      m_root + "/system", m_root + "/markers"})
        fs::create_directories(folder, ec);
    fs::create_directories(data + kScriptsBelowDomain, ec);
    setenv("HOME", m_root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CACHE_HOME", (m_root + "/cache").c_str(), 1);
    setenv("SORAVEL_LOCAL_DATA", (m_root + "/local").c_str(), 1);
    setenv("SORAVEL_SYSTEM_DATA", (m_root + "/system").c_str(), 1);

    m_oscBasePort = ChooseOscBasePort();
    std::ofstream(config + "/com.brannoch.soravel.json")
        << "{\"OSC Base Port\": " << m_oscBasePort << "}\n";
}

ValidateEnvironment::~ValidateEnvironment() {
    for (const auto& [name, value] : m_saved) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    if (!m_root.empty()) {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
}

std::string ValidateEnvironment::scriptsFolder() const {
    return m_root + "/data" + kScriptsBelowDomain;
}

std::string ValidateEnvironment::InstallScript(const std::string& fileName,
                                               const std::string& text) const {
    const std::string path = scriptsFolder() + "/" + fileName;
    // An existing script of the same name is replaced. The temporary stream closes at the end of
    // the statement, so the file is written out before its path is returned.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

void ValidateEnvironment::ClearScripts() const {
    std::error_code ec;
    // Empties the scripts folder, subfolders included, but keeps the folder itself for the next
    // InstallScript().
    for (const auto& entry : fs::directory_iterator(scriptsFolder(), ec))
        fs::remove_all(entry.path(), ec);
}

std::string ValidateEnvironment::MarkerPath(const std::string& name) const {
    const std::string path = m_root + "/markers/" + name;
    std::error_code ec;
    // A leftover from an earlier use is removed, so that a file found here later was made after
    // this call.
    fs::remove(path, ec);
    return path;
}

}  // namespace host
