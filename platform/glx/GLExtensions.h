// The GL extension entry points (GLEW) and what the current context offers of them. The
// entry points are process-wide and every render task may start at once: they are loaded
// once, under a lock, and each task takes its copy of the flags under the same lock.
#pragma once

#include <optional>

namespace Wz {

struct GLCapabilities {
    /// EXT_framebuffer_object; never while SORAVEL_GL_NO_FRAMEBUFFER_OBJECTS is set to
    /// anything but "0" (Mesa's extension override cannot switch them off alone).
    bool framebufferObjects = false;
    bool shaderObjects = false;    // ARB_shader_objects
    bool vertexShaders = false;    // ARB_vertex_shader
    bool fragmentShaders = false;  // ARB_fragment_shader
    bool multitexture = false;     // ARB_multitexture
};

/// Render tasks, with a context current, no lock held. None, with "AGL: …" on stdout, when
/// the entry points cannot be loaded.
std::optional<GLCapabilities> LoadGLExtensions();

}  // namespace Wz
