// The dialog's picture in memory: 0xRRGGBB pixels, top row first, that the window puts on
// the screen as an image. Everything drawn is clipped to it.
#pragma once

#include <cstdint>
#include <vector>

namespace Wz {

class DialogCanvas {
public:
    DialogCanvas(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    uint32_t* Pixels() { return m_pixels.data(); }
    uint32_t At(int x, int y) const;

    void Fill(int x, int y, int width, int height, uint32_t colour);
    /// A one-pixel outline.
    void Frame(int x, int y, int width, int height, uint32_t colour);
    /// colour over the pixel with the coverage 0..255.
    void Blend(int x, int y, uint32_t colour, unsigned coverage);
    /// Until ResetClip, only the box is drawn into.
    void SetClip(int x, int y, int width, int height);
    void ResetClip();

private:
    int m_width;
    int m_height;
    std::vector<uint32_t> m_pixels;
    int m_clipX0 = 0, m_clipY0 = 0, m_clipX1, m_clipY1;
};

}  // namespace Wz
