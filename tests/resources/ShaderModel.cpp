/*
 * Draws a lit, textured quad in software, following the vertex and fragment stages of the knob and
 * slider shaders. KnobQuad or ThumbQuad fills four corners, and DrawLitQuad turns each into
 * varyings, interpolates them at the pixel centres inside two triangles, shades them and blends
 * the result into the canvas. Images and normal maps come from Texture::Load and are read through
 * the same bilinear Sample. The corners must go round the quad in order, since the split into
 * triangles relies on it.
 */
#include "ShaderModel.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>
#include <stb_image.h>

namespace skintest {

namespace {

struct Vec3f {
    float x = 0, y = 0, z = 0;
};

Vec3f Add(Vec3f a, Vec3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3f Scale(Vec3f a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float Dot(Vec3f a, Vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(Vec3f a) { return std::sqrt(Dot(a, a)); }
// Needs a non-zero vector. Both uses in VertexShader meet this, as the z component there is
// positive.
Vec3f Normalize(Vec3f a) { return Scale(a, 1.0f / Length(a)); }
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

Colour Lerp(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// What the lit vertex shaders hand on, per corner, and what the rasteriser interpolates.
struct Varyings {
    float s, t;
    float nx, ny;          // "normal" (knob) or the normal that "normMat" is built from
    Vec3f lightDirection;  // lightDir.xyz
    float lightDistance;   // lightDir.w
    Vec3f halfVector;      // hv
};

// The light sits 50 above the surface, so the distance is at least 50. The half vector assumes a
// viewer looking straight down the z axis. For a light 150 to the right of a corner, the vector
// (150, 0, 50) has length 158.1 and direction (0.949, 0, 0.316).
Varyings VertexShader(const QuadCorner& c, float lightX, float lightY) {
    const Vec3f lightVec{lightX - c.x, lightY - c.y, 50.0f};
    Varyings v{c.s, c.t, c.nx, c.ny, Normalize(lightVec), Length(lightVec), {}};
    v.halfVector = Normalize(Add(v.lightDirection, {0.0f, 0.0f, 1.0f}));
    return v;
}

// The weights add up to 1. Interpolated directions are not normalised again, so they are slightly
// shorter between corners. The values must follow the field order of Varyings.
Varyings Interpolate(const Varyings& a, const Varyings& b, const Varyings& c, float la, float lb, float lc) {
    auto mix = [&](float va, float vb, float vc) { return la * va + lb * vb + lc * vc; };
    auto mix3 = [&](Vec3f va, Vec3f vb, Vec3f vc) {
        return Vec3f{mix(va.x, vb.x, vc.x), mix(va.y, vb.y, vc.y), mix(va.z, vb.z, vc.z)};
    };
    return {mix(a.s, b.s, c.s),
            mix(a.t, b.t, c.t),
            mix(a.nx, b.nx, c.nx),
            mix(a.ny, b.ny, c.ny),
            mix3(a.lightDirection, b.lightDirection, c.lightDirection),
            mix(a.lightDistance, b.lightDistance, c.lightDistance),
            mix3(a.halfVector, b.halfVector, c.halfVector)};
}

// Maps 0..1 to -1..1, so 0.5 becomes 0. The length is left as it is, and filtering between
// differing normals shortens it.
Vec3f DecodeNormal(const Colour& c) { return {c.r * 2.0f - 1.0f, c.g * 2.0f - 1.0f, c.b * 2.0f - 1.0f}; }

Colour LitFragment(const Varyings& in, const Texture& image, const Texture& normalMap, LitStyle style) {
    const Colour diffuse = image.Sample(in.s, in.t);
    const Vec3f m = DecodeNormal(normalMap.Sample(in.s, in.t));
    Vec3f n;
    // The knob branch flips the map's y and turns it clockwise with the knob. Unturned, (nx, ny)
    // is (1, 0) and n is (m.x, -m.y, m.z); after a quarter turn it is (0, 1), and a normal
    // pointing right comes out pointing down.
    if (style == LitStyle::Knob)
        n = {in.nx * m.x - in.ny * m.y, -in.ny * m.x - in.nx * m.y, m.z};
    else  // normMat = mat3(N.x, N.y, 0, -N.y, N.x, 0, 0, 0, 1), columns first
        n = {in.nx * m.x - in.ny * m.y, in.ny * m.x + in.nx * m.y, m.z};
    const float ndl = std::max(0.0f, Dot(n, in.lightDirection));
    // 0.4 remains where the light does not reach. With ndl 1 at distance 50, d is 300 / 350 + 0.4
    // = 1.26, so colours can exceed 1 until DrawLitQuad clamps them.
    const float d = 300.0f * ndl / (300.0f + in.lightDistance) + 0.4f;
    // Clamped before the power, because an even exponent would turn a negative product into a
    // highlight.
    float s = std::pow(std::max(0.0f, Dot(n, in.halfVector)), 10.0f);
    Vec3f tint{0.25f, 0.25f, 0.4f};
    if (style == LitStyle::Slider) {
        s = 0.5f * s;
        tint = {0.6f, 0.6f, 0.8f};
    }
    return {diffuse.r * d + tint.x * s, diffuse.g * d + tint.y * s, diffuse.b * d + tint.z * s, diffuse.a};
}

}  // namespace

Texture Texture::Load(const std::string& path) {
    Texture texture;
    int w = 0, h = 0, channels = 0;
    // Asking for 4 channels makes the stride below hold for files without alpha as well;
    // `channels` receives the file's own count.
    stbi_uc* bytes = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!bytes) {
        ADD_FAILURE() << "cannot read " << path << ": " << stbi_failure_reason();
        return texture;
    }
    texture.m_width = w;
    texture.m_height = h;
    texture.m_texels.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < texture.m_texels.size(); ++i)
        texture.m_texels[i] = {bytes[4 * i] / 255.0f, bytes[4 * i + 1] / 255.0f, bytes[4 * i + 2] / 255.0f,
                               bytes[4 * i + 3] / 255.0f};
    stbi_image_free(bytes);
    return texture;
}

// Needs a non-empty texture. Texel centres lie at half steps: with width 4, s = 0.375 gives u = 1
// and exactly texel 1, while s = 0 gives u = -0.5, whose two neighbours both clamp to texel 0.
Colour Texture::Sample(float s, float t) const {
    const float u = s * float(m_width) - 0.5f;
    const float v = t * float(m_height) - 0.5f;
    // Rounds down rather than towards zero, which keeps fx within 0..1 for negative u.
    const int x0 = int(std::floor(u));
    const int y0 = int(std::floor(v));
    const float fx = u - float(x0);
    const float fy = v - float(y0);
    auto texel = [&](int x, int y) { return Texel(std::clamp(x, 0, m_width - 1), std::clamp(y, 0, m_height - 1)); };
    return Lerp(Lerp(texel(x0, y0), texel(x0 + 1, y0), fx), Lerp(texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), fx), fy);
}

Canvas::Canvas(int width, int height, Colour fill)
    : m_width(width), m_height(height), m_pixels(size_t(width) * size_t(height), fill) {}

void Canvas::DrawLitQuad(const QuadCorner (&corners)[4], const Texture& image, const Texture& normalMap,
                         LitStyle style, float lightX, float lightY) {
    Varyings v[4];
    for (int i = 0; i < 4; ++i) v[i] = VertexShader(corners[i], lightX, lightY);
    // Triangles (0, 1, 2) and (0, 2, 3); the second leaves out their shared edge, so no
    // pixel is blended twice.
    const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int tri = 0; tri < 2; ++tri) {
        const QuadCorner& a = corners[triangles[tri][0]];
        const QuadCorner& b = corners[triangles[tri][1]];
        const QuadCorner& c = corners[triangles[tri][2]];
        // Twice the signed area. Dividing by it makes the weights positive inside for either
        // winding, which matters because KnobQuad and ThumbQuad go round in opposite directions.
        const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (area == 0.0f) continue;
        const int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))));
        const int x1 = std::min(m_width - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
        const int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))));
        const int y1 = std::min(m_height - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int py = y0; py <= y1; ++py)
            for (int px = x0; px <= x1; ++px) {
                const float x = float(px) + 0.5f;
                const float y = float(py) + 0.5f;
                const float la = ((b.x - x) * (c.y - y) - (c.x - x) * (b.y - y)) / area;
                const float lb = ((c.x - x) * (a.y - y) - (a.x - x) * (c.y - y)) / area;
                const float lc = 1.0f - la - lb;
                // For the second triangle lc is the weight of corner 3, which is zero along the
                // shared diagonal.
                if (la < 0.0f || lb < 0.0f || lc < 0.0f || (tri == 1 && lc == 0.0f)) continue;
                const Varyings in = Interpolate(v[triangles[tri][0]], v[triangles[tri][1]], v[triangles[tri][2]],
                                                la, lb, lc);
                const Colour f = LitFragment(in, image, normalMap, style);
                if (!(f.a > 0.0f)) continue;  // the alpha test
                Colour& dst = Pixel(px, py);
                const float alpha = Clamp01(f.a);
                // Red at alpha 0.5 over transparent black leaves (0.5, 0, 0, 0.5).
                dst = {Clamp01(f.r) * alpha + dst.r * (1.0f - alpha), Clamp01(f.g) * alpha + dst.g * (1.0f - alpha),
                       Clamp01(f.b) * alpha + dst.b * (1.0f - alpha), alpha + dst.a * (1.0f - alpha)};
            }
    }
}

// The region's origin is its top left texel, so cy = 1 takes the smallest t. All corners carry the
// same (cos, sin), which therefore stays constant across the quad. At a quarter turn, corner (1,
// 1) moves to (1, -1), clockwise with y up.
void KnobQuad(float x, float y, float scale, float angle, float regionX, float regionY, float regionSize,
              int imageWidth, int imageHeight, QuadCorner (&corners)[4]) {
    const float template_[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    const float cosA = std::cos(angle);
    const float sinA = std::sin(angle);
    for (int i = 0; i < 4; ++i) {
        const float cx = template_[i][0];
        const float cy = template_[i][1];
        corners[i] = {(regionX + regionSize * (cx + 1.0f) / 2.0f) / float(imageWidth),
                      (regionY + regionSize * (1.0f - cy) / 2.0f) / float(imageHeight),
                      cosA,
                      sinA,
                      x + scale * (cx * cosA + cy * sinA),
                      y + scale * (cy * cosA - cx * sinA)};
    }
}

// Half sizes serve as both texels and pixels, so the thumb is drawn at 1:1. Here t grows with
// screen y, unlike in KnobQuad. The corner normals differ and interpolate to (0, 0) at the centre,
// where the lit normal keeps just its z.
void ThumbQuad(float x, float y, float textureX, float textureY, float halfWidth, float halfHeight,
               int imageWidth, int imageHeight, QuadCorner (&corners)[4]) {
    const float signs[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        const float a = signs[i][0];
        const float b = signs[i][1];
        corners[i] = {(textureX + a * halfWidth) / float(imageWidth),
                      (textureY + b * halfHeight) / float(imageHeight),
                      a,
                      -b,
                      x + a * halfWidth,
                      y + b * halfHeight};
    }
}

}  // namespace skintest
