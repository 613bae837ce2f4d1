/*
 * Sends corners to GL in immediate mode; colour and transform come from the current GL state.
 */
#include "gui/Shapes.h"

#include <GL/glew.h>

#include "gui/Bounds.h"

namespace Wz {

void DrawOutline(const Bounds& box) {
    glBegin(GL_LINE_LOOP);
    glVertex2f(box.m_min.x, box.m_min.y);
    glVertex2f(box.m_max.x, box.m_min.y);
    glVertex2f(box.m_max.x, box.m_max.y);
    glVertex2f(box.m_min.x, box.m_max.y);
    glEnd();
}

void DrawQuad(float x0, float y0, float x1, float y1) {
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

void DrawBlendedQuad(float x0, float y0, float x1, float y1) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    DrawQuad(x0, y0, x1, y1);
    // Blending is switched off, not put back as it was, so a caller that had it on must enable it
    // again.
    glDisable(GL_BLEND);
}

}  // namespace Wz
