// The GLSL sources of the textured renderers and of the lit background. Each is its lines
// joined with newline characters, every line followed by one.
#pragma once

namespace Wz {

extern const char* const kKnobVertexShader;
extern const char* const kKnobFragmentShader;
extern const char* const kSliderVertexShader;
extern const char* const kSliderFragmentShader;
extern const char* const kBackgroundFragmentShader;

}  // namespace Wz
