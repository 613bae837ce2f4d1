// The fonts of a test module's editor: the core DejaVu faces (a fresh machine's
// fonts-dejavu-core), found through the fonts folders as a skin's fonts are.
#pragma once

#include <memory>
#include <string>

#include "gui/Font.h"
#include "gui/Manager.h"

namespace testsupport {

/// The main font (DejaVuSans 10; none when withMainFont is false), the label font
/// (DejaVuSans-Bold 9) and the text fields' font (DejaVuSansMono 9).
inline void SetCoreFonts(Wz::Manager& manager, bool withMainFont = true) {
    const auto face = [](const char* file, int size) {
        return Wz::Font::Create({{std::string("truetype/dejavu/") + file, size}});
    };
    manager.SetFonts(withMainFont ? face("DejaVuSans.ttf", 10) : nullptr,
                     face("DejaVuSans-Bold.ttf", 9), face("DejaVuSansMono.ttf", 9));
}

}  // namespace testsupport
