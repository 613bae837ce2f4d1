/*
 * Lists scripts and skins and finds a skin by name, building paths from the support folder, a
 * fixed subfolder and an entry name. Both listings pass ForEachEntry a lambda that filters and
 * appends, while lookup probes its paths directly. The forms without a domain try the user's
 * before the local one, which sets the list order and lets a user's skin hide a local one of the
 * same name.
 */
#include "platform/ResourceFolders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Wz {
namespace {

constexpr const char* kScriptsFolder = "/Brannoch/Soravel/Scripts";
constexpr const char* kSkinsFolder = "/Brannoch/Soravel/Skins";
constexpr const char* kBundleSuffix = ".bundle";
constexpr const char* kScriptSuffix = ".lua";

// The size test comes first because the subtraction would wrap for a shorter text and make compare
// throw.
bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Follows symbolic links; a dangling link or a loop is simply not there.
bool StatOf(const std::string& path, struct stat& st) { return stat(path.c_str(), &st) == 0; }

bool IsReadableDirectory(const std::string& path) {
    struct stat st{};
    // X_OK on a folder is search permission, without which the files inside cannot be opened.
    return StatOf(path, st) && S_ISDIR(st.st_mode) && access(path.c_str(), R_OK | X_OK) == 0;
}

// Calls visit(name, fullPath) for every entry but "." and "..", in file-system order.
template <typename Visit>
void ForEachEntry(const std::string& folder, Visit visit) {
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened counts as empty, leaving the caller's list as it was.
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        visit(name, folder + "/" + name);
    }
    closedir(dir);
}

}  // namespace

std::string GetApplicationSupportFolder(short domain) {
    return FindFolder(domain, FolderKind::ApplicationSupport).value_or(std::string());
}

void GetScriptsInDomain(std::vector<std::string>& list, short domain) {
    const std::string suffix = kScriptSuffix;
    ForEachEntry(GetApplicationSupportFolder(domain) + kScriptsFolder,
                 [&](const std::string& name, const std::string& path) {
                     if (name.size() <= suffix.size() || !EndsWith(name, suffix)) return;
                     // Only regular files: the script engine would wait forever on a FIFO.
                     struct stat st{};
                     if (StatOf(path, st) && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0)
                         list.push_back(path);
                 });
}

void GetScripts(std::vector<std::string>& list) {
    GetScriptsInDomain(list, kUserDomain);
    GetScriptsInDomain(list, kLocalDomain);
}

// The explicit length 2 keeps the NUL in the searched set; a name holding one would be cut short
// at the system calls.
std::unique_ptr<Bundle> LocateSkinBundle(const std::string& name, short domain) {
    // A skin is one entry of the skins folder; a name must not reach outside it.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return nullptr;
    std::string path = GetApplicationSupportFolder(domain) + kSkinsFolder + "/" + name;
    // "Dark" is tried as Skins/Dark, then as Skins/Dark.bundle, so names that GetSkinsInDomain
    // shortened still resolve.
    if (!IsReadableDirectory(path)) path += kBundleSuffix;
    if (!IsReadableDirectory(path)) return nullptr;
    return Bundle::FromPath(path);
}

std::unique_ptr<Bundle> LocateSkinBundle(const std::string& name) {
    if (auto bundle = LocateSkinBundle(name, kUserDomain)) return bundle;
    return LocateSkinBundle(name, kLocalDomain);
}

void GetSkinsInDomain(std::vector<std::string>& list, short domain) {
    const std::string suffix = kBundleSuffix;
    ForEachEntry(GetApplicationSupportFolder(domain) + kSkinsFolder,
                 [&](const std::string& name, const std::string& path) {
                     struct stat st{};
                     if (!StatOf(path, st) || !S_ISDIR(st.st_mode)) return;
                     // "Dark.bundle" is listed as "Dark" (11 - 7 = 4 characters); a folder named
                     // just ".bundle" keeps its name rather than becoming empty.
                     if (name.size() > suffix.size() && EndsWith(name, suffix))
                         list.push_back(name.substr(0, name.size() - suffix.size()));
                     else
                         list.push_back(name);
                 });
}

// A name found in both domains is listed twice.
void GetSkins(std::vector<std::string>& list) {
    GetSkinsInDomain(list, kUserDomain);
    GetSkinsInDomain(list, kLocalDomain);
}

}  // namespace Wz
