// The frame the render task draws: the 3-D pass, the label layer as background, the 2-D pass
// with the element tree, the effects, the status line and the floating tooltip; and the label
// layer itself, redrawn only on request.
#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "adaptor/OrnuAuBase.h"
#include "gui/Bounds.h"
#include "gui/Effect.h"
#include "gui/Font.h"
#include "gui/Group.h"
#include "gui/Manager.h"
#include "gui/Shapes.h"
#include "gui/UIElement.h"
#include "platform/glx/GLContext.h"
#include "platform/glx/GLPbuffer.h"
#include "platform/x11/X11Connection.h"

namespace Wz {

namespace {

// Below this a fading tooltip is gone (one step of an 8-bit alpha).
constexpr float kInvisibleAlpha = 1.0f / 255.0f;

// glLightfv takes a pointer, so the four values go through an array. A GL_POSITION is transformed
// by the modelview matrix in force at the call, so that matrix has to be set first.
void Light(GLenum light, GLenum what, float a, float b, float c, float d) {
    const GLfloat v[4] = {a, b, c, d};
    glLightfv(light, what, v);
}

// Cut to the buffer without splitting a UTF-8 sequence.
void CopyBounded(char* target, size_t size, const std::string& text) {
    // One byte is kept for the terminator, so size must be at least 1. With size 5, "abcé" (five
    // bytes) gives n = 4; the byte there continues the é, so n falls to 3 and "abc" is copied.
    size_t n = std::min(text.size(), size - 1);
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(target, text.data(), n);
    target[n] = 0;
}

}  // namespace

// GL can hold several error flags and glGetError clears one per call, hence the loop until none is
// left.
void Manager::ReportGLError(const char* where) const {
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        std::printf("AGL: %s (%s)\n", reinterpret_cast<const char*>(gluErrorString(error)), where);
}

// ---- the frame ---------------------------------------------------------------------------------

void Manager::Draw() {
    // InitGL leaves m_context null when it fails; the task then keeps running and this returns
    // before anything is drawn or counted.
    if (!m_context || m_renderConnection->Lost() || !m_context->MakeCurrent(m_window)) return;
    PublishFrameCount(false);
    // Read once per frame, so the whole status line has one colour even if another is stored
    // meanwhile.
    m_frameBannerTextColour = m_bannerTextColour.Load();
    // The surface's origin is the window's top-left corner.
    glViewport(0, m_drawableHeight - m_height, m_width, m_height);
    // glClear obeys the depth mask, and the 2-D pass of the frame before left it off; without this
    // the old depths would stay.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);  // the background covers every colour

    // The 3-D pass gets the far nine tenths of the depth range and the 2-D pass the near tenth.
    glDepthRange(0.1, 1.0);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The near plane lies at the camera distance, which is where z = 0 ends up after the
    // translation below; geometry with a positive z is clipped.
    gluPerspective(m_fieldOfView, m_aspect, m_cameraDistance, 100.0 * m_cameraDistance);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(-m_halfWidth, -m_halfHeight, -m_cameraDistance);  // one unit, one pixel at z = 0
    Draw3d();

    glDepthRange(0.0, 0.1);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Both matrices are the identity here because the label quad is given in clip coordinates, -1
    // to 1.
    DrawBackground();

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A vertex is scaled first and moved second: pixel x lands at x * m_pixelToClipX - 1, so (0,
    // 0) is the bottom left corner and y grows upwards.
    glTranslatef(-1, -1, 0);
    glScalef(m_pixelToClipX, m_pixelToClipY, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Draw2d();

    m_context->SwapBuffers(m_window);
    PublishFrameCount(true);
}

// Sets all the state it relies on anew, since Draw2d ends each frame with culling and lighting off
// and other values in light 0.
void Manager::Draw3d() {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    Light(GL_LIGHT0, GL_DIFFUSE, 0.6f, 0.6f, 0.6f, 1);
    Light(GL_LIGHT0, GL_SPECULAR, 0.3f, 0.3f, 0.3f, 1);
    // The last value, 1, makes this a point light. It passes through the camera translation, so it
    // stands near the manager's bottom left corner.
    Light(GL_LIGHT0, GL_POSITION, 1, 1, 1, 1);
    const GLfloat specular[4] = {0.7f, 0.5f, 0.5f, 1};
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 40);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    // Chosen before GL_COLOR_MATERIAL is enabled, because enabling copies the current colour into
    // the tracked material at once.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    for (const Effect* effect : m_effects) effect->Render3d();
}

// Runs right after Draw3d, which leaves lighting on; the label image must not be shaded.
void Manager::DrawBackground() {
    glDisable(GL_LIGHTING);
    glBindTexture(GL_TEXTURE_2D, m_labelTexture);
    glEnable(GL_TEXTURE_2D);
    DrawLabelLayerQuad();
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Manager::DrawLabelLayerQuad() const {
    // White, since by default the texture is multiplied by the current colour.
    glColor4f(1, 1, 1, 1);
    // Row 0 of the label layer is the top of the surface.
    const float s = float(m_width) / float(kLabelLayerWidth), t = float(m_height) / float(kLabelLayerHeight);
    glBegin(GL_QUADS);
    glTexCoord2f(0, t);
    glVertex2f(-1, -1);
    glTexCoord2f(s, t);
    glVertex2f(1, -1);
    glTexCoord2f(s, 0);
    glVertex2f(1, 1);
    glTexCoord2f(0, 0);
    glVertex2f(-1, 1);
    glEnd();
}

// The order sets what covers what: status line, elements and effects, then the tooltip.
// DrawStatusLine also fills in the text that DrawTooltip shows; when it stays empty, the tooltip
// fades out.
void Manager::Draw2d() {
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glEnable(GL_LIGHT0);
    Light(GL_LIGHT0, GL_DIFFUSE, 0.8f, 0.8f, 0.8f, 1);
    Light(GL_LIGHT0, GL_SPECULAR, 0.2f, 0.2f, 0.2f, 1);
    // The last value, 0, makes this a directional light, unlike the point light of the 3-D pass.
    Light(GL_LIGHT0, GL_POSITION, 0.6f, 0.6f, 0.5f, 0);

    // The moving light follows the element under the mouse, a tenth of the way each frame.
    if (const UIElement* over = GetMouseOverElement()) {
        Bounds box;
        over->GetWorldBounds(box);
        // With an empty box, or no element under the mouse, the old target stays and the light
        // goes on drifting towards it.
        if (!box.IsEmpty()) {
            m_lightTarget[0] = 0.5f * (box.m_min.x + box.m_max.x);
            m_lightTarget[1] = 0.5f * (box.m_min.y + box.m_max.y);
        }
    }
    // From 100 with the target at 200 the light moves to 110, then 119. The step is per frame, so
    // the speed follows the frame rate.
    m_lightPosition[0] = 0.1f * m_lightTarget[0] + 0.9f * m_lightPosition[0];
    m_lightPosition[1] = 0.1f * m_lightTarget[1] + 0.9f * m_lightPosition[1];
    glEnable(GL_LIGHT1);
    Light(GL_LIGHT1, GL_DIFFUSE, 0.9f, 0.9f, 0.9f, 1);
    Light(GL_LIGHT1, GL_SPECULAR, 0.5f, 0.5f, 0.7f, 1);
    glLightfv(GL_LIGHT1, GL_POSITION, m_lightPosition);
    const GLfloat specular[4] = {0.5f, 0.5f, 0.5f, 1};
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 40);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glEnable(GL_COLOR_MATERIAL);
    // Lighting itself stays off: the lights feed the shaders.

    std::string tooltip;
    if (m_font) DrawStatusLine(tooltip);
    Render();
    if (m_font && ms_enableTooltip) DrawTooltip(tooltip);
}

void Manager::DrawStatusLine(std::string& tooltip) {
    const float H = 0.5f * m_font->LineHeight();
    const float D = 0.5f * m_font->Descender();
    // The banner takes the left half when shown: at a width of 600 the text is placed from 315
    // instead of 25.
    const float x0 = m_showBanner ? float(m_width) * 0.5f + 15.0f : 25.0f;
    glColor4f(m_statusColour.r, m_statusColour.g, m_statusColour.b, m_statusColour.a);
    DrawBlendedQuad(20, m_bannerY, float(m_width) - 20, m_bannerY + H);

    const float y = m_bannerY - D;
    const Vec4& text = m_frameBannerTextColour;
    glColor4f(text.r, text.g, text.b, text.a);
    // A parameter being edited wins over the one under the mouse, so the line keeps showing it
    // when a drag leaves the control.
    const int editing = GetEditingParam();
    const int id = editing >= 0 ? editing : GetMouseOverParam();
    // Ids of -2 and below name help texts, ids from 0 parameters; -1 matches neither branch and
    // leaves the line and the tooltip empty.
    if (id <= -2) {
        // The help text is looked up when the id changes, not each frame; an id without a text is
        // remembered in the same way.
        if (id != m_cachedHelpId) {
            m_cachedHelpId = id;
            m_cachedHelpText = GetHelpString(id);
        }
        if (m_cachedHelpText) {
            m_font->Draw(m_cachedHelpText->c_str(), x0 + 100, y);
            tooltip = *m_cachedHelpText;
        }
    } else if (id >= 0) {
        const CAAUParameter& parameter = GetParam(id);
        const char* name = parameter.GetName();
        // The name is right-aligned against the value: with x0 = 25 it ends at 165, the value
        // starts at 175 and the unit at 215.
        m_font->Draw(name, x0 + 150 - m_font->GetStringWidth(name) - 10, y);
        char value[kParamTextBytes] = {};
        FormatParamValue(parameter, value, sizeof value);
        m_font->Draw(value, x0 + 150, y);
        char label[64] = {};
        // A descriptor without an owner, or an id beyond the effect's parameters, leaves the
        // zeroed label empty and no unit is drawn.
        if (OrnuAuBase* effect = parameter.GetOwner())
            if (id < effect->getNumParams()) effect->getParameterLabel(id, label);
        label[sizeof label - 1] = 0;
        if (label[0]) m_font->Draw(label, x0 + 190, y);
        if (ms_enableTooltip) {
            tooltip = std::string(name) + " " + value;
            if (label[0]) tooltip += std::string(" ") + label;
        }
    }
}

// The text, the place and the alpha are members, so a tooltip can go on fading where it was after
// the mouse has left its element.
void Manager::DrawTooltip(const std::string& text) {
    const float H = 0.5f * m_font->LineHeight();
    const float D = 0.5f * m_font->Descender();
    const UIElement* element = GetMouseOverParamElement();
    if (!text.empty() && element) {
        // Approaches 1 frame by frame: from 0 to 0.16, then 0.2944.
        m_tooltipAlpha = 0.84f * m_tooltipAlpha + 0.16f;
        CopyBounded(m_tooltipText, sizeof m_tooltipText, text);
        Bounds box;
        element->GetWorldBounds(box);
        const float w = m_font->GetStringWidth(m_tooltipText);
        float x = 0.5f * (box.m_min.x + box.m_max.x) - 0.5f * w;
        x = std::max(x, 5.0f);
        // Keeps 5 pixels free at the right: in a width of 400, a text 100 wide centred on 380
        // would start at 330 and is moved to 295.
        x = std::min(x, float(m_width) - w - 5.0f);
        m_tooltipRect[0] = x;
        m_tooltipRect[1] = 0.5f * (box.m_min.y + box.m_max.y);
        m_tooltipRect[2] = w;
        m_tooltipRect[3] = H;
    } else {
        // From full strength this takes 48 frames to fall below kInvisibleAlpha; the cut to 0 then
        // ends the drawing.
        m_tooltipAlpha *= 0.89f;
        if (m_tooltipAlpha < kInvisibleAlpha) m_tooltipAlpha = 0;
    }
    if (m_tooltipAlpha <= 0) return;
    const float x = m_tooltipRect[0], y = m_tooltipRect[1], w = m_tooltipRect[2];
    glColor4f(0.7f, 0.7f, 0.7f, 0.5f * m_tooltipAlpha);
    DrawBlendedQuad(x - 5, y, x + w + 5, y + H);
    glColor4f(0.8f, 0.8f, 0.8f, 0.9f * m_tooltipAlpha);
    m_font->Draw(m_tooltipText, x, y - D);
}

void Manager::Render() const {
    m_root->Render();
    // Set again so that the effects start with depth writing off, whatever the elements did. The
    // optional second pass of the tree comes last and so lies over the effects.
    glDepthMask(GL_FALSE);
    for (Effect* effect : m_effects) effect->Render2d();
    if (m_renderPass2) m_root->RenderPass2();
}

// ---- the label layer ---------------------------------------------------------------------------

void Manager::RedrawLabels() {
    // Runs on the render task, from InitGL and on kRenderRedrawLabels. With a framebuffer object
    // it draws straight into the label texture in the window's context; otherwise it draws into
    // the pbuffer in a second context and copies the pixels over. With neither it does nothing.
    if (!m_context || m_renderConnection->Lost()) return;
    const int width = std::min(m_width, kLabelLayerWidth), height = std::min(m_height, kLabelLayerHeight);
    if (m_labelFramebuffer) {
        if (!m_context->MakeCurrent(m_window)) return;
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_labelFramebuffer);
        glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    } else if (!m_offscreenSurface || !m_offscreenContext->MakeCurrent(m_offscreenSurface->Drawable())) {
        return;
    }
    glViewport(0, 0, width, height);
    glClearColor(m_backgroundColour[0], m_backgroundColour[1], m_backgroundColour[2], 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    // Flipped, so that the image lands top row first (both surfaces are read bottom row first).
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // These apply to a vertex in reverse: scaled to pixels, moved by -1, then flipped, so y = 0
    // ends at +1, the highest row.
    glScalef(1, -1, 1);
    glTranslatef(-1, -1, 0);
    glScalef(m_pixelToClipX, m_pixelToClipY, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // The background goes first, under the labels. Hidden elements are skipped, so a change of
    // visibility reaches the layer only with another redraw.
    RenderBackground();
    if (m_labelFont)
        for (const UIElement* element : m_elements)
            if (element->IsVisible()) element->DrawLabel(m_labelFont.get());

    if (m_labelFramebuffer) {
        // Back to the window's back buffer, which the next Draw expects as its target.
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glDrawBuffer(GL_BACK);
    } else {
        UploadOffscreenLabels();
    }
    ReportGLError("label layer");
}

// Called with the off-screen context current; on success it ends with the window's context
// current, ready for Draw.
void Manager::UploadOffscreenLabels() {
    const int width = m_offscreenSurface->Width(), height = m_offscreenSurface->Height();
    // Places the rows a full layer width apart, so a narrower surface fills the left part of each
    // row. Pack state belongs to this context and is put back after the read.
    glPixelStorei(GL_PACK_ROW_LENGTH, kLabelLayerWidth);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, m_offscreenBuffer.data());
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // If this fails, the texture keeps the image it had.
    if (!m_context->MakeCurrent(m_window)) return;
    glBindTexture(GL_TEXTURE_2D, m_labelTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The whole layer is uploaded, not just the surface's part, because DrawLabelLayerQuad divides
    // by the full layer size.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kLabelLayerWidth, kLabelLayerHeight, 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, m_offscreenBuffer.data());
    // The default minifying filter needs mipmaps; without this setting the texture would count as
    // incomplete and not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace Wz
