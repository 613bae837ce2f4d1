#include "gui/RendererShaders.h"

namespace Wz {

// Light 1 is the manager's moving light, in the same pixel coordinates as the vertices. The
// normal map is decoded to -1..1 and turned with the knob (its normal carries cos, sin of the
// rotation); diffuse falls off as 300 / (300 + distance) over an ambient floor of 0.4.
const char* const kKnobVertexShader =
    "varying vec4 lightDir;\n"
    "varying vec3 hv;\n"
    "varying vec2 uv;\n"
    "varying vec3 normal;\n"
    "void main()\n"
    "{\n"
    "gl_Position = ftransform();\n"
    "uv = gl_MultiTexCoord0.st;\n"
    "vec3 pos = gl_Vertex.xyz;\n"
    "normal = gl_Normal.xyz;\n"
    "vec3 lightPos = gl_LightSource[1].position.xyz;\n"
    "vec3 lightVec = lightPos - pos;\n"
    "lightDir.xyz = normalize( lightVec );\n"
    "lightDir.w = length( lightVec );\n"
    "hv = normalize( lightDir.xyz + vec3(0.0,0.0,1.0) );\n"
    "}\n";

const char* const kKnobFragmentShader =
    "uniform sampler2D tex;\n"
    "uniform sampler2D normalMap;\n"
    "varying vec4 lightDir;\n"
    "varying vec3 hv;\n"
    "varying vec2 uv;\n"
    "varying vec3 normal;\n"
    "void main()\n"
    "{\n"
    "vec4 diffuse = texture2D( tex, uv );\n"
    "vec3 n = texture2D( normalMap, uv ).xyz;\n"
    "n = n * 2.0 - vec3(1.0,1.0,1.0);\n"
    "n = vec3( normal.x * n.x - normal.y * n.y, - normal.y * n.x - normal.x * n.y, n.z );\n"
    "float ndl = max( 0.0, dot( n, lightDir.xyz ) );\n"
    "float d = 300.0*ndl/( 300.0 + lightDir.w );\n"
    "d = d + 0.4;\n"
    "float s = max( 0.0, dot( n, hv ) );\n"
    "s = pow( s, 10.0 );\n"
    "gl_FragColor.rgb = diffuse.rgb * d + vec3( 0.25, 0.25, 0.4 ) * s;\n"
    "gl_FragColor.a = diffuse.a;\n"
    "}\n";

// The thumb's corner normals tilt its normal map outwards towards the corners.
const char* const kSliderVertexShader =
    "varying vec4 lightDir;\n"
    "varying vec3 hv;\n"
    "varying vec2 uv;\n"
    "varying mat3 normMat;\n"
    "void main()\n"
    "{\n"
    "gl_Position = ftransform();\n"
    "uv = gl_MultiTexCoord0.st;\n"
    "vec3 pos = gl_Vertex.xyz;\n"
    "normMat = mat3( gl_Normal.x, gl_Normal.y, 0.0, -gl_Normal.y, gl_Normal.x, 0.0, 0.0, 0.0, 1.0 );\n"
    "vec3 lightPos = gl_LightSource[1].position.xyz;\n"
    "vec3 lightVec = lightPos - pos;\n"
    "lightDir.xyz = normalize( lightVec );\n"
    "lightDir.w = length( lightVec );\n"
    "hv = normalize( lightDir.xyz + vec3(0.0,0.0,1.0) );\n"
    "}\n";

const char* const kSliderFragmentShader =
    "uniform sampler2D tex;\n"
    "uniform sampler2D normalMap;\n"
    "varying vec4 lightDir;\n"
    "varying vec3 hv;\n"
    "varying vec2 uv;\n"
    "varying mat3 normMat;\n"
    "void main()\n"
    "{\n"
    "vec4 diffuse = texture2D( tex, uv );\n"
    "vec3 n = texture2D( normalMap, uv ).xyz;\n"
    "n = n * 2.0 - vec3(1.0,1.0,1.0);\n"
    "n = normMat * n;\n"
    "float ndl = max( 0.0, dot( n, lightDir.xyz ) );\n"
    "float d = 300.0*ndl/( 300.0 + lightDir.w );\n"
    "d = d + 0.4;\n"
    "float s = max( 0.0, dot( n, hv ) );\n"
    "s = 0.5 * pow( s, 10.0 );\n"
    "gl_FragColor.rgb = diffuse.rgb * d + vec3( 0.6, 0.6, 0.8 ) * s;\n"
    "gl_FragColor.a = diffuse.a;\n"
    "}\n";

// Each fragment's surface position comes back from the label layer's texture coordinates
// (1024 x 512 texels, rows from the top). The normal map tiles every 64 pixels, displaced
// towards the lens centre by 1 - z * 100 / (100 + distance). Label-layer alpha of 0.16 and
// more counts as label: full brightness, no highlight.
const char* const kBackgroundFragmentShader =
    "uniform sampler2D tex;\n"
    "uniform sampler2D normalMap;\n"
    "uniform float viewportH;\n"
    "uniform vec2 normMat;\n"
    "uniform vec3 specular;\n"
    "uniform vec3 centre;\n"
    "void main()\n"
    "{\n"
    "vec3 pos = vec3( 1024.0 * gl_TexCoord[0].s, viewportH - 512.0 * gl_TexCoord[0].t, 0.0 );\n"
    "vec2 dc = pos.xy - centre.xy;\n"
    "float mstd = 100.0/(100.0+length( dc ));\n"
    "vec2 mst = centre.xy + (1.0-centre.z*mstd) * dc;\n"
    "vec2 nmst = vec2( mst.x/64.0, ( viewportH - mst.y )/64.0 );\n"
    "vec4 diffuse = texture2D( tex, gl_TexCoord[0].st );\n"
    "vec3 n = texture2D( normalMap, nmst ).xyz;\n"
    "n = n * 2.0 - vec3(1.0,1.0,1.0);\n"
    "n = vec3( normMat.x * n.x - normMat.y * n.y, - normMat.y * n.x - normMat.x * n.y, n.z );\n"
    "vec3 lightPos = gl_LightSource[1].position.xyz;\n"
    "vec3 lightVec = lightPos - pos;\n"
    "vec3 lightDir = normalize( lightVec );\n"
    "float ndl = max( 0.0, dot( n, lightDir ) );\n"
    "float d = 300.0*ndl/(300.0+length(lightVec));\n"
    "d = d + 0.2;\n"
    "float label = min( 1.0, diffuse.a/(0.4*0.4) );\n"
    "float ilabel = 1.0 - label;\n"
    "d = d * ilabel + label;\n"
    "vec3 hv = normalize( lightDir + vec3(0.0,0.0,1.0) );\n"
    "float s = max( 0.0, dot( n, hv ) );\n"
    "s = pow( s, 30.0 );\n"
    "s = s * ilabel;\n"
    "gl_FragColor.rgb = diffuse.rgb * d + specular * s;\n"
    "gl_FragColor.a = diffuse.a;\n"
    "}\n";

}  // namespace Wz
