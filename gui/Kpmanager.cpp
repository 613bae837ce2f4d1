/*
 * Draws the background in two steps that meet in the alpha channel. RenderBackground tiles the
 * image into the label layer with alpha 0; DrawBackground then puts that layer on the screen
 * through a program fed with the normal map, the highlight colour and the lens. StepAnimation
 * eases those values once per lit frame, so their speed follows the frame rate. Where the program
 * is absent or eye candy is off, the plain manager's drawing takes over.
 */
#include "gui/Kpmanager.h"

#include <GL/glew.h>

#include <cmath>

#include "gui/RendererShaders.h"
#include "gui/Texture.h"
#include "gui/TextureUnits.h"
#include "platform/math/Sin01.h"

namespace {

// Each frame the eased values move this much of the way to their targets.
constexpr float kEase = 0.15f;
// The normal map turns once in 100 frames.
constexpr float kPhaseStep = 0.01f;
// The background ends this far below m_bannerY, at the status line's text.
constexpr float kStatusLineDrop = 7.0f;
// Alpha of the strip above the status line: just enough to count as label (shown flat).
constexpr float kStripAlpha = 0.16f;

// Wraps negative input as well: -0.25 gives 0.75.
float Fraction(float x) { return x - std::floor(x); }

// Leaves the texture bound; InitialiseRendering relies on that when it goes on to fill the flat
// map.
void Repeat(unsigned texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

}  // namespace

Kpmanager::Kpmanager(Wz::ManagerEditor* editor, int parameterCount) : Manager(editor, parameterCount) {}

void Kpmanager::SetBackgroundTexture(Wz::Texture* background, Wz::Texture* normalMap) {
    m_backgroundTexture = background;
    m_normalMap = normalMap;
    if (background) background->SetLoadOnDemand(true);
}

void Kpmanager::InitialiseRendering() {
    // Without support, or when the build fails, Name() stays 0 and DrawBackground takes the plain
    // path; there is no other error report here.
    if (Wz::ShaderProgram::Supported(GetCapabilities())) {
        m_program.Build("background", nullptr, Wz::kBackgroundFragmentShader);
        if (m_program.Name()) {
            glUseProgramObjectARB(m_program.Name());
            m_texLocation = m_program.UniformLocation("tex");
            m_normalMapLocation = m_program.UniformLocation("normalMap");
            m_viewportHLocation = m_program.UniformLocation("viewportH");
            m_normMatLocation = m_program.UniformLocation("normMat");
            m_specularLocation = m_program.UniformLocation("specular");
            m_centreLocation = m_program.UniformLocation("centre");
            glUseProgramObjectARB(0);
        }
    }
    // Repetition is set even without a program; the flat map is made only when a program will
    // sample it.
    if (m_normalMap && m_normalMap->GetTextureName()) {
        Repeat(m_normalMap->GetTextureName());
    } else if (m_program.Name()) {
        // Without a map the background is lit as a flat surface.
        static constexpr unsigned char kFlat[4] = {128, 128, 255, 255};
        glGenTextures(1, &m_flatNormalMap);
        Repeat(m_flatNormalMap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kFlat);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Kpmanager::ShutdownRendering() {
    m_program.Delete();
    if (m_flatNormalMap) glDeleteTextures(1, &m_flatNormalMap);
    m_flatNormalMap = 0;
}

// Kept apart from ShutdownRendering because the background texture was loaded in the context that
// draws the label layer and has to be unloaded there.
void Kpmanager::ShutdownLabelRendering() {
    if (m_backgroundTexture) m_backgroundTexture->Unload();
}

void Kpmanager::RenderBackground() {
    if (!m_backgroundTexture) return;
    m_backgroundTexture->Load();
    const float W = float(m_width), H = float(m_height);
    const float y0 = m_bannerY - kStatusLineDrop;
    // Written, not blended: the background's alpha 0 is what tells it from the labels.
    glDisable(GL_BLEND);
    // If the image did not load, only the strip below is drawn.
    if (const unsigned texture = m_backgroundTexture->GetTextureName()) {
        Repeat(texture);
        glEnable(GL_TEXTURE_2D);
        // One texel per pixel, tinted slightly red towards the bottom.
        const float s = W / float(m_backgroundTexture->GetImageWidth());
        // t is 0 at the status line and grows downwards, so whole tiles start at the top: 448
        // pixels over an image 128 high repeat it 3.5 times.
        const float t = y0 / float(m_backgroundTexture->GetImageHeight());
        glBegin(GL_QUADS);
        glColor4f(0.85f, 0.8f, 0.8f, 0);
        glTexCoord2f(0, t);
        glVertex2f(0, 0);
        glTexCoord2f(s, t);
        glVertex2f(W, 0);
        glColor4f(1, 1, 1, 0);
        glTexCoord2f(s, 0);
        glVertex2f(W, y0);
        glTexCoord2f(0, 0);
        glVertex2f(0, y0);
        glEnd();
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Blending is still off, so this alpha is stored in the layer as it is.
    glColor4f(m_backgroundColour[0], m_backgroundColour[1], m_backgroundColour[2], kStripAlpha);
    glBegin(GL_QUADS);
    glVertex2f(0, y0);
    glVertex2f(W, y0);
    glVertex2f(W, H);
    glVertex2f(0, H);
    glEnd();
}

void Kpmanager::StepAnimation() {
    m_phase = Fraction(m_phase + kPhaseStep);
    const bool editing = GetEditingParam() >= 0;
    const float* target = editing ? m_editSpecular : m_baseSpecular;
    // Covers 15% of the remaining distance: red going from 0.3 to 0.5 reaches 0.33 in the first
    // frame and 0.3555 in the second.
    for (int i = 0; i < 3; ++i) m_specular[i] = (1 - kEase) * m_specular[i] + kEase * target[i];
    // A fading lens stays where the edit happened.
    m_targetCentre[2] = editing ? 1.0f : 0.0f;
    // The strength is tested before this frame's step. Fading from 1 it passes 0.1 after fifteen
    // frames (0.85 to the 15th is about 0.087), and only then may the centre move to the light
    // again.
    if (editing || m_centre[2] < 0.1f) {
        m_targetCentre[0] = m_lightTarget[0];
        m_targetCentre[1] = m_lightTarget[1];
    }
    for (int i = 0; i < 3; ++i) m_centre[i] = (1 - kEase) * m_centre[i] + kEase * m_targetCentre[i];
}

void Kpmanager::DrawBackground() {
    // Returning here also skips StepAnimation, so the turn and the fades stand still while eye
    // candy is off and go on from the same state later.
    if (!m_program.Name() || !ms_enableEyeCandy) {
        Manager::DrawBackground();
        return;
    }
    const unsigned normalMap =
        m_normalMap && m_normalMap->GetTextureName() ? m_normalMap->GetTextureName() : m_flatNormalMap;
    glDisable(GL_LIGHTING);
    glUseProgramObjectARB(m_program.Name());
    Wz::BindOnUnit(0, m_labelTexture, m_texLocation);
    Wz::BindOnUnit(1, normalMap, m_normalMapLocation);

    glUniform1fARB(m_viewportHLocation, float(m_height));
    // Comes before the uniforms below, so that they carry this frame's values. They act on the
    // program in use, hence their place between the two glUseProgramObjectARB calls.
    StepAnimation();
    // (cos, sin) of the turn.
    glUniform2fARB(m_normMatLocation, soravel::Sin01(Fraction(m_phase + 0.25f)), soravel::Sin01(m_phase));
    glUniform3fARB(m_specularLocation, m_specular[0], m_specular[1], m_specular[2]);
    glUniform3fARB(m_centreLocation, m_centre[0], m_centre[1], m_centre[2]);

    DrawLabelLayerQuad();

    Wz::UnbindUnits(true);
    glUseProgramObjectARB(0);
}
