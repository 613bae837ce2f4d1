/*
 * Creates a GLX context for a given configuration, binds it to drawables and destroys it. The
 * display pointer is only borrowed, so the connection must stay open until the destructor has run.
 */
#include "platform/glx/GLContext.h"

#include <GL/glx.h>

#include <cstdio>

#include "platform/glx/GLPixelFormat.h"

namespace Wz {

std::unique_ptr<GLContext> GLContext::Create(Display* display, const GLPixelFormat& format) {
    // The null argument is the share list: textures and other objects made in this context are not
    // visible in another. True asks for direct rendering.
    GLXContext context = glXCreateNewContext(display, format.Config(), GLX_RGBA_TYPE, nullptr, True);
    if (!context) {
        std::printf("AGL: the driver refused a GL context\n");
        return nullptr;
    }
    return std::unique_ptr<GLContext>(new GLContext(display, context));
}

GLContext::~GLContext() {
    if (glXGetCurrentContext() == m_context) MakeNoneCurrent(m_display);
    glXDestroyContext(m_display, m_context);
}

bool GLContext::MakeCurrent(unsigned long drawable) {
    // Skips the GLX call when this context and drawable are already bound, as on repeated frames.
    if (glXGetCurrentContext() == m_context && glXGetCurrentDrawable() == drawable) return true;
    if (glXMakeContextCurrent(m_display, drawable, drawable, m_context)) return true;
    // A window the host destroyed is refused at every frame until the editor closes: once is enough.
    if (!m_refusalReported)
        std::printf("AGL: the GL context cannot draw into the drawable 0x%lx\n", drawable);
    m_refusalReported = true;
    return false;
}

void GLContext::MakeNoneCurrent(Display* display) { glXMakeContextCurrent(display, None, None, nullptr); }

void GLContext::SwapBuffers(unsigned long drawable) const { glXSwapBuffers(m_display, drawable); }

}  // namespace Wz
