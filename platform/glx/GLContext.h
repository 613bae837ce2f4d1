// A GL context of the render task, on the task's own X connection: created, made current
// and destroyed on that task only, sharing nothing with any other context.
#pragma once

#include <memory>

struct _XDisplay;
typedef struct __GLXcontextRec* GLXContext;

namespace Wz {

class GLPixelFormat;

class GLContext {
public:
    /// Render task. None, with "AGL: …" on stdout, when the driver refuses one.
    static std::unique_ptr<GLContext> Create(_XDisplay* display, const GLPixelFormat& format);
    /// Render task. A context still current on this thread is released first.
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    /// Render task: the context draws into (and reads from) the drawable, a window or a
    /// pbuffer of its format. False when GLX refuses (reported the first time).
    bool MakeCurrent(unsigned long drawable);
    /// Render task: no context is current on this thread.
    static void MakeNoneCurrent(_XDisplay* display);
    /// Render task, the context current on a double-buffered window.
    void SwapBuffers(unsigned long drawable) const;

private:
    GLContext(_XDisplay* display, GLXContext context) : m_display(display), m_context(context) {}

    _XDisplay* m_display;
    GLXContext m_context;
    bool m_refusalReported = false;
};

}  // namespace Wz
