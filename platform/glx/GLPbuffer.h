// An off-screen GLX drawable of the render task (the label layer's surface when the GL has no
// framebuffer objects). Mesa's software path answers a pbuffer's buffer update with an
// asynchronous BadMatch on the shared-memory PutImage request: expected on this connection,
// and swallowed.
#pragma once

#include <memory>

namespace Wz {

class GLPixelFormat;
class X11Connection;

class GLPbuffer {
public:
    /// Render task. None, with "AGL: …" on stdout, when the server refuses it.
    static std::unique_ptr<GLPbuffer> Create(X11Connection& connection, const GLPixelFormat& format,
                                             int width, int height);
    /// Render task; no context may still draw into it.
    ~GLPbuffer();
    GLPbuffer(const GLPbuffer&) = delete;
    GLPbuffer& operator=(const GLPbuffer&) = delete;

    unsigned long Drawable() const { return m_pbuffer; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    GLPbuffer(X11Connection& connection, unsigned long pbuffer, int width, int height)
        : m_connection(connection), m_pbuffer(pbuffer), m_width(width), m_height(height) {}

    X11Connection& m_connection;
    unsigned long m_pbuffer;
    int m_width, m_height;
};

}  // namespace Wz
