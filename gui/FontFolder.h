// Where fonts are looked for: the fonts folders of the three domains.
#pragma once

#include <optional>
#include <string>

namespace Wz {

/// Any thread. The domain's fonts folder followed by "/", or empty text when there is none.
std::string GetFontFolder(short domain);
/// Any thread. The first readable file of that name: as given (a path), then in the local,
/// user and system fonts folders; none for an empty name or when there is none.
std::optional<std::string> FindFontFile(const std::string& name);

}  // namespace Wz
