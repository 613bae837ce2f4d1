// A GLSL program of one renderer: a fragment shader, with or without a vertex shader (without
// one, fixed-function vertex processing feeds it). Built, used and deleted on the render task
// with the context that draws it current.
#pragma once

#include <string>

namespace Wz {

struct GLCapabilities;

class ShaderProgram {
public:
    /// Whether the context runs the programs: shader objects, vertex and fragment shaders and
    /// multitexturing.
    static bool Supported(const GLCapabilities& capabilities);

    ShaderProgram() = default;
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    /// Compiles and links (vertexSource may be null). A compile or link log that is not empty
    /// goes to stdout as "AGL: <name> shader: ..."; a program that failed is kept as none.
    void Build(const char* name, const char* vertexSource, const char* fragmentSource);
    /// Detaches and deletes the shaders, deletes the program; none afterwards.
    void Delete();
    /// 0 for none.
    unsigned Name() const { return m_program; }
    int UniformLocation(const char* uniform) const;
    /// The compile and link logs of the last Build, joined; empty when they said nothing.
    const std::string& Log() const { return m_log; }

private:
    unsigned Compile(unsigned kind, const char* source, bool& ok);

    unsigned m_vertexShader = 0;
    unsigned m_fragmentShader = 0;
    unsigned m_program = 0;
    std::string m_name;
    std::string m_log;
};

}  // namespace Wz
