// Where the user's skins and MIDI scripts live: "Brannoch/Soravel/Skins" and
// "Brannoch/Soravel/Scripts" below the application-support folder of the user's domain,
// then the local domain's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Bundle.h"
#include "platform/Folders.h"

namespace Wz {

// All functions: any thread; they read the file system afresh on every call.

/// The domain's application-support folder, or "" when it cannot be determined.
std::string GetApplicationSupportFolder(short domain);
/// Appends the full paths of the readable regular files named "*.lua" (longer than 4
/// characters, case matters) in the domain's scripts folder, in file-system order.
void GetScriptsInDomain(std::vector<std::string>& list, short domain);
/// The user domain's scripts, then the local domain's.
void GetScripts(std::vector<std::string>& list);
/// The skin folder name, else name + ".bundle", in the domain's skins folder; null when
/// neither is a readable folder, or when name is empty, ".", ".." or holds a '/'.
std::unique_ptr<Bundle> LocateSkinBundle(const std::string& name, short domain);
/// The user domain's skin if there is one, else the local domain's.
std::unique_ptr<Bundle> LocateSkinBundle(const std::string& name);
/// Appends the names of the folders in the domain's skins folder, in file-system order, a
/// name longer than ".bundle" without that ending; plain files are ignored.
void GetSkinsInDomain(std::vector<std::string>& list, short domain);
/// The user domain's skins, then the local domain's.
void GetSkins(std::vector<std::string>& list);

}  // namespace Wz
