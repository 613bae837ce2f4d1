/*
 * Selects GLX framebuffer configurations for windows and off-screen buffers. GLX first filters by
 * an attribute list, then the code checks the candidates itself, because sizes in such a list are
 * minimums and not exact values. The window choice leaves this code as a plain id and visual data,
 * which Find turns back into a configuration on another connection to the same server.
 */
#include "platform/glx/GLPixelFormat.h"

#include <GL/glx.h>

#include <cstdio>

namespace Wz {

namespace {

// The value starts at 0, so a query that stores nothing reads as 0 and fails the size checks.
int Attribute(Display* display, GLXFBConfig config, int attribute) {
    int value = 0;
    glXGetFBConfigAttrib(display, config, attribute, &value);
    return value;
}

// Answers 0 for a configuration without an X visual, which no test for depth 24 accepts.
int VisualDepth(Display* display, GLXFBConfig config) {
    XVisualInfo* info = glXGetVisualFromFBConfig(display, config);
    if (!info) return 0;
    const int depth = info->depth;
    XFree(info);
    return depth;
}

bool HasGLX(Display* display) {
    int error = 0, event = 0;
    return glXQueryExtension(display, &error, &event);
}

// The server's first answers have 32 depth bits or 10-bit colour; an exact match is wanted.
bool IsExactWindowConfig(Display* display, GLXFBConfig c) {
    return Attribute(display, c, GLX_RED_SIZE) == 8 && Attribute(display, c, GLX_GREEN_SIZE) == 8 &&
           Attribute(display, c, GLX_BLUE_SIZE) == 8 && Attribute(display, c, GLX_ALPHA_SIZE) == 8 &&
           Attribute(display, c, GLX_DEPTH_SIZE) == 16 &&
           Attribute(display, c, GLX_SAMPLE_BUFFERS) == 0 && VisualDepth(display, c) == 24;
}

// A server without the exact one: 8-bit colour on a depth-24 visual, any depth buffer.
bool IsUsableWindowConfig(Display* display, GLXFBConfig c) {
    return Attribute(display, c, GLX_RED_SIZE) == 8 && Attribute(display, c, GLX_GREEN_SIZE) == 8 &&
           Attribute(display, c, GLX_BLUE_SIZE) == 8 && VisualDepth(display, c) == 24;
}

}  // namespace

std::optional<GLPixelFormat::ForWindow> GLPixelFormat::ChooseForWindow(Display* display, int screen) {
    if (!HasGLX(display)) {
        std::printf("AGL: the X server has no GLX; the editor draws nothing\n");
        return std::nullopt;
    }
    // Rows that pass this filter may still exceed it. A configuration with 8-bit colour, a
    // depth-24 visual and 24 depth bits gets through, fails the exact check and is taken only by
    // the second loop, when no exact match exists.
    static const int kWanted[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
                                  GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR,
                                  GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                                  GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8, GLX_DEPTH_SIZE, 16, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, kWanted, &count);
    GLXFBConfig chosen = nullptr;
    for (int i = 0; i < count && !chosen; ++i)
        if (IsExactWindowConfig(display, configs[i])) chosen = configs[i];
    for (int i = 0; i < count && !chosen; ++i)
        if (IsUsableWindowConfig(display, configs[i])) chosen = configs[i];
    std::optional<ForWindow> result;
    if (chosen) {
        // Both checks demanded a visual of depth 24, so the chosen configuration has one to
        // describe here.
        XVisualInfo* info = glXGetVisualFromFBConfig(display, chosen);
        result = ForWindow{Attribute(display, chosen, GLX_FBCONFIG_ID),
                           {info->visualid, info->depth, BlackPixel(display, screen)}};
        XFree(info);
    } else {
        std::printf("AGL: no RGBA, double-buffered GL configuration with a depth buffer on a "
                    "24-bit visual; the editor draws nothing\n");
    }
    // Frees only the array; the configuration handles belong to GLX and stay usable, which Find
    // and ChooseOffscreen rely on when they keep one.
    if (configs) XFree(configs);
    return result;
}

std::unique_ptr<GLPixelFormat> GLPixelFormat::Find(Display* display, int screen, int configId) {
    // GLX ignores other attributes when an id is given, so at most one configuration matches.
    const int wanted[] = {GLX_FBCONFIG_ID, configId, None};
    int count = 0;
    // Without GLX the count stays 0 and the failure is reported below like an unknown id.
    GLXFBConfig* configs = HasGLX(display) ? glXChooseFBConfig(display, screen, wanted, &count) : nullptr;
    std::unique_ptr<GLPixelFormat> format;
    if (count > 0)
        format.reset(new GLPixelFormat(configs[0]));
    else
        std::printf("AGL: the GL configuration 0x%x is not on this connection\n", unsigned(configId));
    if (configs) XFree(configs);
    return format;
}

std::unique_ptr<GLPixelFormat> GLPixelFormat::ChooseOffscreen(Display* display, int screen) {
    static const int kWanted[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                                  GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                                  GLX_ALPHA_SIZE, 8, GLX_DEPTH_SIZE, 0, None};
    int count = 0;
    GLXFBConfig* configs = HasGLX(display) ? glXChooseFBConfig(display, screen, kWanted, &count) : nullptr;
    std::unique_ptr<GLPixelFormat> format;
    // GLX sorts deeper colour first, so a configuration with 10 red bits can precede one with 8;
    // the loop passes over it and keeps the first with exactly 8 red and 8 alpha bits.
    for (int i = 0; i < count && !format; ++i)
        if (Attribute(display, configs[i], GLX_RED_SIZE) == 8 &&
            Attribute(display, configs[i], GLX_ALPHA_SIZE) == 8)
            format.reset(new GLPixelFormat(configs[i]));
    if (!format) std::printf("AGL: no RGBA GL configuration for an off-screen buffer\n");
    if (configs) XFree(configs);
    return format;
}

}  // namespace Wz
