/*
 * Draws level meters in two passes: dark boxes over the full area, then the revealed part of the
 * image strip on top. Add keeps the address of a level, not its value, and Render2d loads it on
 * each draw, so a meter follows its source without being notified.
 */
#include "gui/TexturedMeters.h"

#include <GL/glew.h>

#include <algorithm>

#include "gui/Texture.h"

namespace Wz {

namespace {

float Revealed(float level) { return level > 0 ? std::min(level, 1.0f) : 0.0f; }  // NaN: 0

}  // namespace

TexturedMeters::TexturedMeters(Manager* /*manager*/, Texture* texture, float regionX, float regionY,
                               float width, float height)
    : m_texture(texture), m_regionX(regionX), m_regionY(regionY),
      m_meterWidth(width), m_meterHeight(height) {}

void TexturedMeters::Add(float x, float y, const std::atomic<float>& level) {
    m_meters.push_back({x, y, &level});
}

void TexturedMeters::Render2d() {
    const float w = m_meterWidth, h = m_meterHeight;
    glColor4f(0.1f, 0.1f, 0.1f, 1.0f);
    glBegin(GL_QUADS);
    for (const RenderInfo& meter : m_meters) {
        glVertex2f(meter.x, meter.y);
        glVertex2f(meter.x + w, meter.y);
        glVertex2f(meter.x + w, meter.y + h);
        glVertex2f(meter.x, meter.y + h);
    }
    glEnd();

    // An image that did not load shows no strip.
    if (!m_texture || !m_texture->GetTextureName()) return;
    const float imageWidth = float(m_texture->GetImageWidth());
    const float imageHeight = float(m_texture->GetImageHeight());
    const float s0 = m_regionX / imageWidth, s1 = s0 + w / imageWidth;
    const float t0 = (m_regionY + h) / imageHeight;  // the region's bottom row
    m_texture->Bind();
    glEnable(GL_TEXTURE_2D);
    // White, because the texture modulates the current colour and the boxes' dark grey would dim
    // the strip.
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    for (const RenderInfo& meter : m_meters) {
        const float shown = h * Revealed(meter.level->load(std::memory_order_relaxed));
        // t grows down the image, so revealing upwards lowers it: with t0 = 100/128, h = 100 and
        // level 0.25, 25 units show and t1 = 75/128.
        const float t1 = t0 - shown / imageHeight;
        glTexCoord2f(s0, t0);
        glVertex2f(meter.x, meter.y);
        glTexCoord2f(s1, t0);
        glVertex2f(meter.x + w, meter.y);
        glTexCoord2f(s1, t1);
        glVertex2f(meter.x + w, meter.y + shown);
        glTexCoord2f(s0, t1);
        glVertex2f(meter.x, meter.y + shown);
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace Wz
