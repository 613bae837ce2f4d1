/*
 * Creates an off-screen GLX buffer and frees it with the object. The connection is held by
 * reference and used again in the destructor, so it must outlive the buffer.
 */
#include "platform/glx/GLPbuffer.h"

#include <GL/glx.h>
#include <X11/Xproto.h>
#include <X11/extensions/shmproto.h>

#include <algorithm>
#include <cstdio>

#include "platform/glx/GLPixelFormat.h"
#include "platform/x11/X11Connection.h"

namespace Wz {

std::unique_ptr<GLPbuffer> GLPbuffer::Create(X11Connection& connection, const GLPixelFormat& format,
                                             int width, int height) {
    Display* display = connection.Get();
    // The server assigns an extension's opcode at run time, so it is looked up here; the error is
    // registered before the buffer exists and can provoke it.
    int shmOpcode = 0, shmEvent = 0, shmError = 0;
    if (XQueryExtension(display, "MIT-SHM", &shmOpcode, &shmEvent, &shmError))
        connection.ExpectErrors(BadMatch, shmOpcode, X_ShmPutImage);
    // An empty size is raised to one pixel: 0 x 300 becomes 1 x 300, which Width and Height then
    // report.
    width = std::max(width, 1);
    height = std::max(height, 1);
    const int attributes[] = {GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height,
                              GLX_PRESERVED_CONTENTS, True, None};
    const GLXPbuffer pbuffer = glXCreatePbuffer(display, format.Config(), attributes);
    if (!pbuffer) {
        std::printf("AGL: the server refused an off-screen buffer of %d x %d\n", width, height);
        return nullptr;
    }
    return std::unique_ptr<GLPbuffer>(new GLPbuffer(connection, pbuffer, width, height));
}

GLPbuffer::~GLPbuffer() { glXDestroyPbuffer(m_connection.Get(), m_pbuffer); }

}  // namespace Wz
