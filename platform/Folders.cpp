/*
 * Turns a domain number into the path of an existing folder. FindFolder takes the base from
 * DomainFolder, trims it, adds the fonts suffix and only then tests length and existence, so both
 * tests see the final path. Among the helpers an empty string means "no folder", which FindFolder
 * turns into nullopt. Nothing is cached: a changed environment shows at the next call.
 */
#include "platform/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace Wz {
namespace {

constexpr size_t kMaxPathBytes = 255;

std::string Environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// XDG base directories must be absolute; anything else is to be ignored.
std::string XdgFolder(const char* variable, const char* belowHome) {
    std::string v = Environment(variable);
    if (!v.empty() && v[0] == '/') return v;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + belowHome;
}

// Unlike XdgFolder, this takes a relative value as it stands.
std::string OverridableFolder(const char* variable, const char* standard) {
    std::string v = Environment(variable);
    return v.empty() ? std::string(standard) : v;
}

std::string DomainFolder(short domain) {
    switch (domain) {
        case kUserDomain: return XdgFolder("XDG_DATA_HOME", "/.local/share");
        case kLocalDomain: return OverridableFolder("SORAVEL_LOCAL_DATA", "/usr/local/share");
        case kSystemDomain: return OverridableFolder("SORAVEL_SYSTEM_DATA", "/usr/share");
        default: return std::string();
    }
}

}  // namespace

std::string HomeFolder() {
    std::string home = Environment("HOME");
    if (!home.empty()) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it has no limit to give, hence the fallback size. The entry's
    // strings lie in this buffer, so pw_dir must be copied into the result before returning.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir)
        return result->pw_dir;
    return std::string();
}

std::string ConfigHomeFolder() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

std::optional<std::string> FindFolder(short domain, FolderKind kind) {
    std::string path = DomainFolder(domain);
    if (path.empty()) return std::nullopt;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // The root keeps its slash through the trimming, so it gives "/fonts" and not "//fonts".
    if (kind == FolderKind::Fonts) path += (path == "/") ? "fonts" : "/fonts";
    if (path.size() > kMaxPathBytes) return std::nullopt;
    struct stat st{};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return path;
}

}  // namespace Wz
