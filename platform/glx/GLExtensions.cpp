/*
 * Loads the GL entry points through GLEW and reports which extensions may be used. GLEW fills
 * process-wide tables from the context current on the calling thread, so a context must be bound
 * first.
 */
#include "platform/glx/GLExtensions.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace Wz {

namespace {

// Unset, empty or "0" leaves framebuffer objects allowed; "1", and even "00", forbids them.
bool FramebufferObjectsForbidden() {
    const char* value = std::getenv("SORAVEL_GL_NO_FRAMEBUFFER_OBJECTS");
    return value && *value && std::strcmp(value, "0") != 0;
}

}  // namespace

std::optional<GLCapabilities> LoadGLExtensions() {
    static std::mutex lock;
    static bool loaded = false;
    std::lock_guard<std::mutex> guard(lock);
    if (!loaded) {
        const GLenum result = glewInit();
        if (result != GLEW_OK) {
            std::printf("AGL: %s\n", reinterpret_cast<const char*>(glewGetErrorString(result)));
            return std::nullopt;
        }
        // Set only on success, so that a later call tries again after a failure.
        loaded = true;
    }
    GLCapabilities capabilities;
    capabilities.framebufferObjects = GLEW_EXT_framebuffer_object && !FramebufferObjectsForbidden();
    capabilities.shaderObjects = GLEW_ARB_shader_objects;
    capabilities.vertexShaders = GLEW_ARB_vertex_shader;
    capabilities.fragmentShaders = GLEW_ARB_fragment_shader;
    capabilities.multitexture = GLEW_ARB_multitexture;
    return capabilities;
}

}  // namespace Wz
