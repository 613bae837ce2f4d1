// The manager's render task: its start and stop, and the GL set-up and shut-down it runs.
// Every GL context of an editor is created, made current and destroyed on this task, which
// talks to the X server on a connection of its own.
#include <GL/glew.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/Effect.h"
#include "gui/Font.h"
#include "gui/Manager.h"
#include "gui/ManagerEditor.h"
#include "gui/Texture.h"
#include "gui/UIElement.h"
#include "platform/StopAlert.h"
#include "platform/Task.h"
#include "platform/glx/GLContext.h"
#include "platform/glx/GLPbuffer.h"
#include "platform/x11/CustomControl.h"
#include "platform/x11/HostWindow.h"
#include "platform/x11/X11Connection.h"

namespace Wz {

namespace {

// With constant redraw and no events, the pause between frames: about 30 frames a second at most.
constexpr long kFrameTimeoutMs = 33;
constexpr size_t kOffscreenBufferBytes = 0x200000;  // 1024 × 512 pixels of 4 bytes

// Set in test runs: the window carries the frames started and finished as a property.
bool FrameCountWanted() {
    // Unset, empty or exactly "0" means no.
    const char* value = std::getenv("SORAVEL_TEST_FRAME_COUNTER");
    return value && *value && std::strcmp(value, "0") != 0;
}

}  // namespace

// ---- the task --------------------------------------------------------------------------------

void Manager::CreateRenderTask() {
    // A second task would share this manager's GL state and events with the first, so a repeated
    // call changes nothing.
    if (m_renderTaskRunning) {
        std::puts("double call to CreateRenderTask()");
        std::fflush(stdout);
        return;
    }
    if (!TasksAvailable()) {
        std::puts("Disaster - no MP lib loaded");
        std::fflush(stdout);
        StopAlert("No MP Library", "Oh dear.");
        return;
    }
    // Without a window there is nothing to draw into.
    if (!m_control || !m_control->Exists()) return;
    // The window, the screen and the frame-count switch are set before the task exists, because
    // InitGL reads them as soon as it runs.
    m_window = m_control->Window();
    m_screen = m_editor->GetHostWindow()->Screen();
    m_publishFrames = FrameCountWanted();
    m_renderTask = std::make_unique<Task>(RenderTaskEntry, this);
    if (!m_renderTask->Started()) {
        std::printf("MPCreateTask returned %d\n", -1);
        std::fflush(stdout);
        // m_renderTaskRunning is still false here, so a later call can try again and
        // DestroyRenderTask has nothing to stop.
        m_renderTask.reset();
        return;
    }
    m_renderTaskRunning = true;
}

// True when no task was running or it ended in time. False means its shut-down was not seen to
// finish, so the manager it works on must not be freed.
bool Manager::DestroyRenderTask() {
    if (!m_renderTaskRunning) return true;
    m_renderTaskRunning = false;
    m_renderEvent.Set(kRenderQuit);
    // The task signals after ShutdownGL, so the time limit covers the release of the GL objects as
    // well as the frame in progress.
    if (m_renderDone.Wait(kRenderTaskStopMs) != 0) {
        std::puts("DestroyRenderTask timeout on shutdown");
        std::fflush(stdout);
        m_renderTask->Terminate();
        return false;
    }
    m_renderTask->Join();
    m_renderTask.reset();
    return true;
}

void Manager::RenderTaskEntry(void* manager) { static_cast<Manager*>(manager)->RenderTaskMain(); }

// The first frame is drawn before any wait, so it needs no request. After that each wake-up other
// than a quit leads to Update and Draw. A resize is handled before the labels and the frame, which
// then use the new size.
void Manager::RenderTaskMain() {
    InitGL();
    for (;;) {
        Update();
        Draw();
        // Read anew before each wait: the preferences dialog may switch it at any time.
        const bool constant = ms_enableConstantRedraw && m_context;
        // Without constant redraw a frame is drawn only when an event arrives. Without a context
        // there is no timeout either, so a task that cannot draw does not keep waking.
        uint32_t bits = m_renderEvent.Wait(constant ? kFrameTimeoutMs : -1);
        if (bits & kRenderQuit) break;
        if (bits & kRenderResize) RenderTaskHandleResize();
        if (bits & kRenderHiding) {
            // Nothing is drawn while hidden; the next event, whichever it is, ends the pause.
            bits = m_renderEvent.Wait(-1);
            if (bits & kRenderQuit) break;
            // A size change while hidden is not lost.
            if (bits & kRenderResize) RenderTaskHandleResize();
        }
        if (bits & kRenderRedrawLabels) RedrawLabels();
    }
    // The contexts must go on the task that used them. The signal comes last, since
    // DestroyRenderTask takes it to mean that GL is gone.
    ShutdownGL();
    m_renderDone.Signal();
}

// ---- GL set-up and shut-down -----------------------------------------------------------------

void Manager::InitGL() {
    m_renderConnection = std::make_unique<X11Connection>();
    Display* display = m_renderConnection->Get();
    // Each early return leaves m_context null, which Draw, RedrawLabels and ShutdownGL check; the
    // task then just waits for its quit.
    if (!display || !m_windowFormat) return;
    // Looks up the configuration the window was created with, since GLX needs the context and the
    // window to match.
    m_pixelFormat = GLPixelFormat::Find(display, m_screen, m_windowFormat->configId);
    if (m_pixelFormat) m_context = GLContext::Create(display, *m_pixelFormat);
    if (!m_context) return;
    if (!m_context->MakeCurrent(m_window)) {
        m_context.reset();
        return;
    }
    if (m_publishFrames) m_framesAtom = XInternAtom(display, "SORAVEL_FRAMES", False);

    // Draw needs the drawable's height for its viewport, so the size is read before the first
    // frame.
    RenderTaskHandleResize();
    // If the extensions do not load, the textures, elements and effects are not set up, but the
    // label layer still is.
    if (const auto capabilities = LoadGLExtensions()) {
        m_capabilities = *capabilities;
        glDisable(GL_MULTISAMPLE);
        glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
        LoadTextures();
        for (const auto& font : {m_font.get(), m_textFieldFont.get()})
            if (font) font->Preload();
        for (Font* font : m_fonts) font->Preload();
        // Comes after the fonts, since an element may measure text here, as NamedGroup does for
        // its title, and before the elements and effects set up their rendering.
        FinalPositions();
        for (UIElement* element : m_elements) element->InitialiseRendering();
        for (Effect* effect : m_effects) effect->InitialiseRendering();
        InitialiseRendering();
    }

    glGenTextures(1, &m_labelTexture);
    // Leaves current the context the labels will be drawn in: the off-screen one if that had to be
    // created, otherwise the window's.
    if (!m_capabilities.framebufferObjects || !CreateLabelFramebuffer()) CreateOffscreenSurface();
    // Its glyphs belong to the context that draws the labels.
    if (m_labelFont) m_labelFont->Preload();
    RedrawLabels();
    ReportGLError("set-up");
}

bool Manager::CreateLabelFramebuffer() {
    glGenFramebuffersEXT(1, &m_labelFramebuffer);
    glBindTexture(GL_TEXTURE_2D, m_labelTexture);
    // The null pointer reserves storage without an image; the framebuffer cannot be complete
    // without it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kLabelLayerWidth, kLabelLayerHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_labelFramebuffer);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, m_labelTexture, 0);
    const GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    // Unbound before the status is judged, so success and failure both leave the window as the
    // target.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (status == GL_FRAMEBUFFER_COMPLETE_EXT) return true;
    std::printf("AGL: the label layer's framebuffer object is incomplete (0x%x); it is drawn "
                "off-screen\n", unsigned(status));
    glDeleteFramebuffersEXT(1, &m_labelFramebuffer);
    // Zero is what RedrawLabels and ShutdownGL take as "no framebuffer object".
    m_labelFramebuffer = 0;
    return false;
}

bool Manager::CreateOffscreenSurface() {
    Display* display = m_renderConnection->Get();
    m_offscreenPixelFormat = GLPixelFormat::ChooseOffscreen(display, m_screen);
    if (m_offscreenPixelFormat) m_offscreenContext = GLContext::Create(display, *m_offscreenPixelFormat);
    if (m_offscreenContext)
        m_offscreenSurface = GLPbuffer::Create(*m_renderConnection, *m_offscreenPixelFormat,
                                               std::min(m_width, kLabelLayerWidth),
                                               std::min(m_height, kLabelLayerHeight));
    // A failure at any step ends here: what was made is dropped and the window's context is made
    // current again, because InitGL goes on using GL.
    if (!m_offscreenSurface || !m_offscreenContext->MakeCurrent(m_offscreenSurface->Drawable())) {
        m_offscreenSurface.reset();
        m_offscreenContext.reset();
        m_context->MakeCurrent(m_window);
        return false;
    }
    // Sized for the full layer, not the surface, because the upload reads all of it.
    m_offscreenBuffer.assign(kOffscreenBufferBytes, 0);
    return true;
}

// Each GL object is released in the context that holds it. If the window's context cannot be made
// current, the GL calls are skipped and just the owning objects go.
void Manager::ShutdownGL() {
    if (m_context && m_context->MakeCurrent(m_window)) {
        // What the label layer drew with lives in the context that drew it.
        const bool offscreenLabels = m_offscreenContext && m_offscreenSurface;
        if (offscreenLabels) m_offscreenContext->MakeCurrent(m_offscreenSurface->Drawable());
        ShutdownLabelRendering();
        if (m_labelFont) m_labelFont->Unload();
        if (offscreenLabels) m_context->MakeCurrent(m_window);
        UnloadTextures();
        for (const auto& font : {m_font.get(), m_textFieldFont.get()})
            if (font) font->Unload();
        for (Font* font : m_fonts) font->Unload();
        for (Effect* effect : m_effects) effect->ShutdownRendering();
        ShutdownRendering();
        if (m_labelTexture) glDeleteTextures(1, &m_labelTexture);
        if (m_labelFramebuffer) glDeleteFramebuffersEXT(1, &m_labelFramebuffer);
        m_labelTexture = m_labelFramebuffer = 0;
        // GLX puts off destroying a context while it is current, so it is released first.
        GLContext::MakeNoneCurrent(m_renderConnection->Get());
    }
    m_context.reset();
    m_pixelFormat.reset();
    m_offscreenSurface.reset();
    m_offscreenContext.reset();
    m_offscreenPixelFormat.reset();
    m_offscreenBuffer.clear();
    m_offscreenBuffer.shrink_to_fit();
    // Last, because the contexts and the pbuffer were created on this connection's display.
    m_renderConnection.reset();
}

// Asks the server for the size, and keeps the old one if that fails. The manager's own size does
// not change: a drawable 500 high with a manager of 400 makes Draw start its viewport at 100,
// which keeps the top edges together.
void Manager::RenderTaskHandleResize() {
    Display* display = m_renderConnection ? m_renderConnection->Get() : nullptr;
    if (!display || m_renderConnection->Lost()) return;
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, m_window, &root, &x, &y, &width, &height, &border, &depth)) return;
    m_drawableWidth = int(width);
    m_drawableHeight = int(height);
}

// ---- the lists ---------------------------------------------------------------------------------

void Manager::Update() {
    for (Effect* effect : m_effects) effect->Update();
}

void Manager::FinalPositions() {
    for (UIElement* element : m_elements) element->FinalPosition();
}

void Manager::LoadTextures() {
    for (Texture* texture : m_textures)
        if (!texture->IsLoadOnDemand()) texture->Load();
}

void Manager::UnloadTextures() {
    // Covers textures loaded on demand too, so Unload is also called on one that was never loaded.
    for (Texture* texture : m_textures) texture->Unload();
}

// ---- what tests read -----------------------------------------------------------------------------

void Manager::PublishFrameCount(bool finished) {
    // The counts are published from Draw: during the third frame the property holds 3 and 2,
    // afterwards 3 and 3.
    if (!m_publishFrames || !m_framesAtom || m_renderConnection->Lost()) return;
    Display* display = m_renderConnection->Get();
    (finished ? m_framesFinished : m_framesStarted)++;
    // Xlib takes format 32 data as an array of long, even where long has 64 bits.
    const long counts[2] = {m_framesStarted, m_framesFinished};
    XChangeProperty(display, m_window, m_framesAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(counts), 2);
    // A frame counted as started has not read the state it draws before the server has the
    // count; a finished one's pixels reached the server before its count.
    if (finished)
        XFlush(display);
    else
        XSync(display, False);
}

}  // namespace Wz
