// The dialog's typeface: one FreeType face at one pixel size, drawn anti-aliased into a
// DialogCanvas. Texts are UTF-8; a character the face lacks draws as its missing glyph.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/dialog/DialogCanvas.h"

namespace Wz {

class DialogFont {
public:
    /// The thread that draws the dialog. None, with the reason in error, for a file
    /// FreeType cannot read as a face.
    static std::unique_ptr<DialogFont> Load(const std::string& path, int pixelSize, std::string& error);
    ~DialogFont();
    DialogFont(const DialogFont&) = delete;
    DialogFont& operator=(const DialogFont&) = delete;

    /// Pixels from the start of text to the pen position after it.
    int Width(std::string_view text) const;
    int Ascent() const { return m_ascent; }
    int LineHeight() const { return m_lineHeight; }
    /// Draws text with its baseline at y, starting at x.
    void Draw(DialogCanvas& canvas, int x, int y, std::string_view text, uint32_t colour) const;

private:
    struct Library;
    DialogFont(std::unique_ptr<Library> library, int ascent, int lineHeight);
    /// Renders one character; answers its advance (0 when the face cannot render it).
    int Glyph(uint32_t character, DialogCanvas* canvas, int x, int y, uint32_t colour) const;

    std::unique_ptr<Library> m_library;
    int m_ascent;
    int m_lineHeight;
};

}  // namespace Wz
