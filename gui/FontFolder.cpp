#include "gui/FontFolder.h"

#include "platform/Folders.h"

namespace Wz {

std::string GetFontFolder(short domain) {
    const auto folder = FindFolder(domain, FolderKind::Fonts);
    return folder ? *folder + "/" : std::string();
}

}  // namespace Wz
