/*
 * Attaches textures to units for the shader passes and detaches them again, handing unit 0 back
 * active both times.
 */
#include "gui/TextureUnits.h"

#include <GL/glew.h>

namespace Wz {

void BindOnUnit(int unit, unsigned texture, int uniform) {
    glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_2D);
    glUniform1iARB(uniform, unit);
    glActiveTextureARB(GL_TEXTURE0_ARB);
}

void UnbindUnits(bool secondUnitUsed) {
    // Without a second unit, unit 0 must already be active, as BindOnUnit leaves it.
    if (secondUnitUsed) {
        glActiveTextureARB(GL_TEXTURE1_ARB);
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace Wz
