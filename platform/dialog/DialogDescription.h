// A window of an interface file (Resources/windows.json): its title, size, font and
// controls, each with the four-character control and command IDs the code finds it by.
// Positions are pixels from the window's top-left corner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Wz {

/// 'cndy' as a number: the first character in the highest byte.
constexpr uint32_t FourCharCode(std::string_view code) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = (value << 8) | uint8_t(i < code.size() ? code[i] : ' ');
    return value;
}

struct DialogControl {
    enum class Kind { Text, CheckBox, TextField, Button };
    Kind kind = Kind::Text;
    uint32_t controlID = 0;  // 0: none
    uint32_t commandID = 0;  // 0: a hit sends no command
    int x = 0, y = 0, width = 0, height = 0;
    std::string text;
    int maxLength = 0;  // text fields: the most characters it takes
};

struct DialogDescription {
    std::string title;
    int width = 0;
    int height = 0;
    std::string fontFile;  // as the fonts folders know it, or an absolute path
    int fontSize = 0;      // pixels
    std::vector<DialogControl> controls;

    /// Any thread. The window named `name` of an interface file's bytes; none, with the reason
    /// in error, for a document that is no JSON, lacks the window, or has a value of the wrong
    /// kind or out of its range anywhere in it.
    static std::optional<DialogDescription> Parse(std::string_view bytes, const std::string& name,
                                                  std::string& error);

    static constexpr int kMaxSide = 2000;
    static constexpr int kMaxFontSize = 96;
    static constexpr int kMaxFieldLength = 64;
};

}  // namespace Wz
