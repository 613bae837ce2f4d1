/*
 * Builds candidate paths for a font from the folder lookup and returns the first one the process
 * may read.
 */
#include "gui/FontFolder.h"

#include <unistd.h>

#include "platform/Folders.h"

namespace Wz {

std::string GetFontFolder(short domain) {
    const auto folder = FindFolder(domain, FolderKind::Fonts);
    return folder ? *folder + "/" : std::string();
}

std::optional<std::string> FindFontFile(const std::string& name) {
    if (name.empty()) return std::nullopt;
    // A domain without a fonts folder adds an empty prefix, so its candidate is the bare name once
    // more.
    const std::string candidates[] = {name, GetFontFolder(kLocalDomain) + name,
                                      GetFontFolder(kUserDomain) + name,
                                      GetFontFolder(kSystemDomain) + name};
    for (const std::string& path : candidates)
        if (access(path.c_str(), R_OK) == 0) return path;
    return std::nullopt;
}

}  // namespace Wz
