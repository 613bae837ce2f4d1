/*
 * Turns an image resource into a GL texture, once. Load checks the file from cheap to costly:
 * presence, header, dimensions, the GL's limit, and only then decodes and uploads. Each failure
 * returns before a GL name is generated, so the name and the image size stay 0.
 */
#include "gui/Texture.h"

#include <GL/glew.h>
#include <stb/stb_image.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "gui/Manager.h"
#include "platform/Bundle.h"

namespace Wz {

namespace {

// A power of two has a single bit set, which v - 1 clears: 64 & 63 is 0, while 96 & 95 is 64.
bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

}  // namespace

Texture::Texture(Manager* manager, const std::string& resourceName, std::shared_ptr<const Bundle> bundle)
    : m_resourceName(resourceName), m_bundle(bundle ? std::move(bundle) : std::shared_ptr<const Bundle>(Bundle::Plugin())) {
    manager->AddTexture(this);
}

Texture::~Texture() = default;

void Texture::Load() {
    if (m_loadAttempted) return;
    // Set before any check, so that a failure is reported once and not on every call.
    m_loadAttempted = true;
    if (!m_bundle) return;
    const char* name = m_resourceName.c_str();
    std::vector<char> file;
    if (!m_bundle->ResourcePath(m_resourceName) || !m_bundle->ReadResource(m_resourceName, file)) {
        std::printf("ERROR: can't find URL for %s\n", name);
        return;
    }
    const auto* bytes = reinterpret_cast<const stbi_uc*>(file.data());
    const int size = int(file.size());
    int width = 0, height = 0, channels = 0;
    if (file.size() > size_t(INT32_MAX) || !stbi_info_from_memory(bytes, size, &width, &height, &channels)) {
        std::printf("ERROR: texture %s is no image this editor reads (%s)\n", name, stbi_failure_reason());
        return;
    }
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) {
        std::printf("ERROR: texture %s not power of 2 sized\n", name);
        return;
    }
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (width > largest || height > largest) {
        std::printf("ERROR: texture %s larger than the GL's %d pixels\n", name, int(largest));
        return;
    }
    // The last argument asks for 4 channels whatever the file holds; channels receives the file's
    // own count. Rows are therefore multiples of 4 bytes and fit the unpack alignment below.
    stbi_uc* pixels = stbi_load_from_memory(bytes, size, &width, &height, &channels, 4);
    if (!pixels) {
        std::printf("ERROR: texture %s is no image this editor reads (%s)\n", name, stbi_failure_reason());
        return;
    }
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // No mipmaps are uploaded, and GL's default minifying filter would need them.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, 0);
    stbi_image_free(pixels);
    m_imageWidth = width;
    m_imageHeight = height;
}

void Texture::Unload() {
    if (m_texture) glDeleteTextures(1, &m_texture);
    // With the name at 0 a second Unload does nothing, and Bind binds no texture.
    m_texture = 0;
}

void Texture::Bind() const { glBindTexture(GL_TEXTURE_2D, m_texture); }

}  // namespace Wz
