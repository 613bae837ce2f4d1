// The product's five user preferences, shared by all instances and kept across restarts.
// Every call reads or writes the preferences file afresh (see Wz::PreferenceStore).
#pragma once

#include <string>

inline constexpr const char* kPrefOSCBasePort = "OSC Base Port";
inline constexpr int kDefaultOSCBasePort = 7000;
inline constexpr const char* kPrefSkin = "Skin";  // default "": the built-in skin
inline constexpr const char* kPrefEnableEyeCandy = "Enable eye candy";
inline constexpr int kDefaultEnableEyeCandy = 1;
inline constexpr const char* kPrefEnableConstantRedraw = "Enable constant redraw";
inline constexpr int kDefaultEnableConstantRedraw = 1;
inline constexpr const char* kPrefEnableFloatingTooltip = "Enable floating tooltip";
inline constexpr int kDefaultEnableFloatingTooltip = 0;

/// Any thread. The stored number when there is one within the 32-bit range (a fraction is
/// truncated); otherwise defaultValue.
int GetPrefInt(const std::string& key, int defaultValue);
/// Any thread. "OSC Base Port" when it holds a port number (1 to 65535), the default 7000
/// when it is absent. Anything else (a text, a list, 70000, -5) gives the default too and
/// is reported once on stderr, naming the file and the key.
int GetPrefOSCBasePort();
/// Any thread. Writes the file at once; a failure is reported on stderr.
void SetPrefInt(const std::string& key, int value);
/// Any thread. out receives a stored text (at most 1023 bytes, cut at a character boundary);
/// it is left as it was when the key is absent or holds something else.
void GetPrefString(const std::string& key, std::string& out);
/// Any thread. value must be UTF-8; writes the file at once; a failure is reported on stderr.
void SetPrefString(const std::string& key, const std::string& value);
