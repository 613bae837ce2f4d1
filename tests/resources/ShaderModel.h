// The editor's drawing of knobs and thumbs, evaluated on the CPU: texture sampling as the
// renderers set it up (linear, clamp to edge), quads split into two triangles with the
// vertex shaders' outputs interpolated across them, and the knob and slider fragment
// shaders' arithmetic line by line. It lets a test see what the images look like through
// the shaders, with no GL at hand.
#pragma once

#include <string>
#include <vector>

namespace skintest {

struct Colour {
    float r = 0, g = 0, b = 0, a = 0;
};

/// A decoded PNG file, top row first (texture t = 0), channels 0..1.
class Texture {
public:
    /// Fails the calling test (and answers an empty texture) when the file cannot be read.
    static Texture Load(const std::string& path);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const Colour& Texel(int x, int y) const { return m_texels[size_t(y) * size_t(m_width) + size_t(x)]; }
    /// GL_LINEAR, GL_CLAMP_TO_EDGE sampling at texture coordinates (s, t).
    Colour Sample(float s, float t) const;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<Colour> m_texels;
};

/// One corner of a knob or thumb quad, as the renderers fill their vertex arrays.
struct QuadCorner {
    float s, t;    // texture coordinates
    float nx, ny;  // gl_Normal (z is 0)
    float x, y;    // surface pixels
};

enum class LitStyle { Knob, Slider };

/// A surface of pixels (origin bottom left, as the editor's) drawn into like the frame.
class Canvas {
public:
    Canvas(int width, int height, Colour fill);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    /// The pixel whose centre is (x + 0.5, y + 0.5).
    const Colour& At(int x, int y) const { return m_pixels[size_t(y) * size_t(m_width) + size_t(x)]; }

    /// A knob or thumb quad through its shader program, lit by light 1 at (lightX, lightY,
    /// 50), with the alpha test (> 0) and source-alpha blending of the renderers.
    void DrawLitQuad(const QuadCorner (&corners)[4], const Texture& image, const Texture& normalMap,
                     LitStyle style, float lightX, float lightY);

private:
    Colour& Pixel(int x, int y) { return m_pixels[size_t(y) * size_t(m_width) + size_t(x)]; }

    int m_width;
    int m_height;
    std::vector<Colour> m_pixels;
};

/// The knob renderer's quad for a knob at (x, y) with half side `scale`, turned clockwise
/// by `angle` radians, showing the square region of the image.
void KnobQuad(float x, float y, float scale, float angle, float regionX, float regionY, float regionSize,
              int imageWidth, int imageHeight, QuadCorner (&corners)[4]);

/// The slider renderer's quad for a thumb centred at (x, y).
void ThumbQuad(float x, float y, float textureX, float textureY, float halfWidth, float halfHeight,
               int imageWidth, int imageHeight, QuadCorner (&corners)[4]);

}  // namespace skintest
