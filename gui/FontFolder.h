// Where fonts are looked for: the fonts folders of the three domains.
#pragma once

#include <string>

namespace Wz {

/// Any thread. The domain's fonts folder followed by "/", or empty text when there is none.
std::string GetFontFolder(short domain);

}  // namespace Wz
