// The per-user and machine-wide data folders (application support and fonts) of the three
// domains, found without creating anything.
#pragma once

#include <optional>
#include <string>

namespace Wz {

enum Domain : short { kUserDomain = -32763, kLocalDomain = -32764, kSystemDomain = -32766 };
enum class FolderKind { ApplicationSupport, Fonts };

/// Any thread. The folder's path without a trailing '/', or none when the domain is unknown,
/// the folder does not exist (it is never created) or its path is longer than 255 bytes.
/// User: ${XDG_DATA_HOME:-$HOME/.local/share}; local: ${SORAVEL_LOCAL_DATA:-/usr/local/share};
/// system: ${SORAVEL_SYSTEM_DATA:-/usr/share}; fonts are "/fonts" below each.
std::optional<std::string> FindFolder(short domain, FolderKind kind);

/// ${XDG_CONFIG_HOME:-$HOME/.config} (a relative XDG_CONFIG_HOME is ignored); "" without a home.
/// Not checked for existence.
std::string ConfigHomeFolder();

/// $HOME, or the password database's home folder when HOME is unset or empty; "" if neither.
std::string HomeFolder();

}  // namespace Wz
