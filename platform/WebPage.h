// Opening a web page in the user's browser: xdg-open, started without a shell.
#pragma once

#include <string>

namespace Wz {

/// Any thread, pure. An absolute path as a file:// URL: every byte but the unreserved ones
/// (letters, digits, "-._~") and "/" is percent-encoded.
std::string FileURL(const std::string& absolutePath);

/// Any thread, no lock held. Starts xdg-open (found on the PATH) with url as its one
/// argument: descriptors above 2 closed, LD_LIBRARY_PATH and LD_PRELOAD left out of its
/// environment (they are the host's, not the browser's). It is reaped on the timer thread.
/// False, with the reason on stderr, when it could not be started.
bool OpenWebPage(const std::string& url);

}  // namespace Wz
