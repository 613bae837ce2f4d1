// A framebuffer configuration of the X server's GL: the pixel format a context and its
// drawable are made with. An editor's window needs its visual before the render task that
// draws into it exists, so the interface thread chooses the configuration and the task finds
// it again on its own connection by the configuration's id.
#pragma once

#include <memory>
#include <optional>

#include "platform/x11/WindowVisual.h"

struct _XDisplay;
typedef struct __GLXFBConfigRec* GLXFBConfig;

namespace Wz {

class GLPixelFormat {
public:
    /// What the interface thread hands the render task: the configuration's id, and the
    /// visual the window must be created with.
    struct ForWindow {
        int configId = 0;
        WindowVisual visual;
    };

    /// Interface thread. RGBA of exactly 8 bits each, double buffered, 16 depth bits, no
    /// multisampling, an X visual of depth 24 (a 32-bit visual would let a compositor show
    /// the host through the editor). None, with "AGL: …" on stdout, when the server has none.
    static std::optional<ForWindow> ChooseForWindow(_XDisplay* display, int screen);
    /// Render task, on its own connection: the configuration of that id; none (reported)
    /// when the server does not know it.
    static std::unique_ptr<GLPixelFormat> Find(_XDisplay* display, int screen, int configId);
    /// Render task: RGBA of 8 bits each, no depth, for a pbuffer.
    static std::unique_ptr<GLPixelFormat> ChooseOffscreen(_XDisplay* display, int screen);

    GLXFBConfig Config() const { return m_config; }

private:
    explicit GLPixelFormat(GLXFBConfig config) : m_config(config) {}

    GLXFBConfig m_config;  // owned by the display's GLX, valid while the connection is open
};

}  // namespace Wz
