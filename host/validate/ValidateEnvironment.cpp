/*
 * Builds a throwaway home folder for a section, picks a range of OSC ports and writes its base
 * into the preferences file there. The constructor does all the setup; the other methods only hand
 * out or clean paths inside that folder. If the folder cannot be made, the root stays empty and
 * the error is set.
 */
#include "host/validate/ValidateEnvironment.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/ProcFs.h"
#include "host/validate/ValidateFeatures.h"

namespace fs = std::filesystem;

namespace host {

namespace {

// Several validations (and other OSC tests) may run at once on one machine: each picks a
// block of ports from its process id and moves on while any port of the block is taken.
int ChooseOscBasePort() {
    // The highest base is 20000 + 339 * 128 = 63392, which leaves the whole last block below
    // 65536.
    constexpr int kFirst = 20000, kBlock = 128, kBlocks = 340;
    const unsigned start = (unsigned(getpid()) * 2654435761u) >> 8;
    for (unsigned attempt = 0; attempt < 64; ++attempt) {
        // 37 and 340 share no factor, so the 64 attempts look at 64 different blocks.
        const int base = kFirst + int((start + attempt * 37) % kBlocks) * kBlock;
        bool free = true;
        for (int offset = 0; offset <= kMaxOscOffset && free; ++offset)
            free = !procfs::UdpPortBound(base + offset);
        if (free) return base;
    }
    // After 64 occupied blocks it settles for the first one without a further check.
    return kFirst;
}

}  // namespace

ValidateEnvironment::ValidateEnvironment() {
    std::error_code ec;
    std::string templ = (fs::temp_directory_path(ec) / "soravel-validate-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so templ holds the real folder name afterwards.
    if (!mkdtemp(templ.data())) {
        m_error = "cannot make a private folder under " + fs::temp_directory_path(ec).string();
        return;
    }
    m_root = templ;
    // Must precede the lines below: scriptsFolder() answers an empty string until m_home exists.
    m_home = std::make_unique<PrivateHome>(m_root);
    fs::create_directories(m_root + "/markers", ec);
    fs::create_directories(scriptsFolder(), ec);

    m_oscBasePort = ChooseOscBasePort();
    std::ofstream(m_home->configHome() + "/com.brannoch.soravel.json")
        << "{\"OSC Base Port\": " << m_oscBasePort << "}\n";
}

ValidateEnvironment::~ValidateEnvironment() {
    // The home goes first, so the variables are restored before the folder they point into
    // disappears.
    m_home.reset();
    if (!m_root.empty()) {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
}

std::string ValidateEnvironment::scriptsFolder() const {
    return m_home ? m_home->userScripts() : std::string();
}

std::string ValidateEnvironment::InstallScript(const std::string& fileName,
                                               const std::string& text) const {
    const std::string path = scriptsFolder() + "/" + fileName;
    // The temporary stream closes at the end of this statement, so the file is written out before
    // its path is returned.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

void ValidateEnvironment::ClearScripts() const {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(scriptsFolder(), ec))
        fs::remove_all(entry.path(), ec);
}

std::string ValidateEnvironment::MarkerPath(const std::string& name) const {
    const std::string path = m_root + "/markers/" + name;
    std::error_code ec;
    // Removing a leftover means that a file found here later was written after this call.
    fs::remove(path, ec);
    return path;
}

}  // namespace host
