/*
 * Packs float rasters into bytes, top row first, and hands them to one shared writer that encodes
 * the PNG and moves it into place. Colours and normals differ only in their channels and in how a
 * component is mapped to 0..1. A failed write or rename throws std::runtime_error.
 */
#include "PngFile.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <stb_image_write.h>

#include "Shaping.h"

namespace skingen {

namespace {

// Clamping first keeps the rounded value within 0..255, so it fits the cast; 0.5 gives 127.5,
// which rounds to 128.
uint8_t Byte(float unit) { return uint8_t(std::lround(Clamp01(unit) * 255.0f)); }

// The file appears under its name only once it is complete, so a host running the plug-in
// from the build tree never reads half an image while the build rewrites it.
void WritePng(const std::vector<uint8_t>& bytes, int width, int height, int channels,
              const std::string& path) {
    const std::string partial = path + ".partial";
    // The last argument is the byte distance from row to row, which are packed without padding.
    if (!stbi_write_png(partial.c_str(), width, height, channels, bytes.data(), width * channels))
        throw std::runtime_error("cannot write " + partial);
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        // Passing error keeps remove from throwing, so the exception below still reports the
        // failed rename.
        std::filesystem::remove(partial, error);
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace

void WriteColourPng(const Image& image, Alpha alpha, const std::string& path) {
    const int channels = alpha == Alpha::Keep ? 4 : 3;
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(image.Width()) * size_t(image.Height()) * size_t(channels));
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const Rgba& texel = image.At(x, y);
            bytes.insert(bytes.end(), {Byte(texel.r), Byte(texel.g), Byte(texel.b)});
            if (channels == 4) bytes.push_back(Byte(texel.a));
        }
    WritePng(bytes, image.Width(), image.Height(), channels, path);
}

void WriteNormalMapPng(const NormalMap& normals, const std::string& path) {
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(normals.Width()) * size_t(normals.Height()) * 3);
    for (int y = 0; y < normals.Height(); ++y)
        for (int x = 0; x < normals.Width(); ++x) {
            const Vec3& n = normals.At(x, y);
            // A component of -1 is stored as 0 and 1 as 255; 0 becomes 128, which decodes to about
            // 0.004.
            bytes.insert(bytes.end(), {Byte(0.5f * n.x + 0.5f), Byte(0.5f * n.y + 0.5f), Byte(0.5f * n.z + 0.5f)});
        }
    WritePng(bytes, normals.Width(), normals.Height(), 3, path);
}

}  // namespace skingen
