/*
 * Compiles one or two shader objects, links them into a program through the ARB calls and looks up
 * its uniforms. Build gathers the logs of each step and falls back to Delete on a failure, so
 * after it a non-zero m_program stands for a program that linked. Delete and UniformLocation both
 * go by m_program, with 0 as the mark for none.
 */
#include "gui/ShaderProgram.h"

#include <GL/glew.h>

#include <cstdio>
#include <vector>

#include "platform/glx/GLExtensions.h"

namespace Wz {

namespace {

std::string InfoLog(GLhandleARB object) {
    GLint length = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    // The length counts the terminating null, so 1 means an empty log.
    if (length <= 1) return {};
    std::vector<GLcharARB> text(size_t(length) + 1, 0);
    GLsizei written = 0;
    glGetInfoLogARB(object, length, &written, text.data());
    return std::string(text.data(), size_t(written));
}

}  // namespace

bool ShaderProgram::Supported(const GLCapabilities& capabilities) {
    return capabilities.shaderObjects && capabilities.vertexShaders && capabilities.fragmentShaders &&
           capabilities.multitexture;
}

unsigned ShaderProgram::Compile(unsigned kind, const char* source, bool& ok) {
    const GLhandleARB shader = glCreateShaderObjectARB(kind);
    glShaderSourceARB(shader, 1, &source, nullptr);
    glCompileShaderARB(shader);
    GLint compiled = 0;
    glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    m_log += InfoLog(shader);
    // ok can only go from true to false, so a fragment shader that compiles does not hide a vertex
    // shader that failed.
    ok = ok && compiled;
    return shader;
}

void ShaderProgram::Build(const char* name, const char* vertexSource, const char* fragmentSource) {
    // Frees an earlier program first, so Build can be called again on the same object.
    Delete();
    m_name = name;
    m_log.clear();
    bool ok = true;
    if (vertexSource) m_vertexShader = Compile(GL_VERTEX_SHADER_ARB, vertexSource, ok);
    m_fragmentShader = Compile(GL_FRAGMENT_SHADER_ARB, fragmentSource, ok);
    // Created even when a compile failed: Delete returns at once without a program and would leave
    // the shader objects behind.
    m_program = glCreateProgramObjectARB();
    if (m_vertexShader) glAttachObjectARB(m_program, m_vertexShader);
    glAttachObjectARB(m_program, m_fragmentShader);
    if (ok) {
        glLinkProgramARB(m_program);
        GLint linked = 0;
        glGetObjectParameterivARB(m_program, GL_OBJECT_LINK_STATUS_ARB, &linked);
        m_log += InfoLog(m_program);
        ok = linked != 0;
    }
    if (!m_log.empty()) {
        std::printf("AGL: %s shader: %s\n", name, m_log.c_str());
        std::fflush(stdout);
    }
    if (!ok) Delete();
}

void ShaderProgram::Delete() {
    if (!m_program) return;
    for (unsigned* shader : {&m_vertexShader, &m_fragmentShader}) {
        if (!*shader) continue;
        // A shader that is still attached would only be marked for deletion, so it is detached
        // first.
        glDetachObjectARB(m_program, *shader);
        glDeleteObjectARB(*shader);
        *shader = 0;
    }
    glDeleteObjectARB(m_program);
    m_program = 0;
}

int ShaderProgram::UniformLocation(const char* uniform) const {
    return m_program ? glGetUniformLocationARB(m_program, uniform) : -1;
}

}  // namespace Wz
