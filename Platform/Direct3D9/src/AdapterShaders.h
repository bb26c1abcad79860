// Shader versions of the adapter: the shaders of this platform run in the display's OpenGL driver,
// so the adapter reports what that driver can run, not what the software device runs (nothing).
#pragma once

#include <Win32/WinTypes.h>

namespace mcd3d {

struct ShaderVersions {
  DWORD vertex = 0;  // D3DVS_VERSION form; 0xFFFE0000 when none
  DWORD pixel = 0;   // D3DPS_VERSION form; 0xFFFF0000 when none
};

// Maps an OpenGL version and shading-language version to the shader model they match.
ShaderVersions ShaderVersionsFor(int glMajor, int glMinor, int glslMajor, int glslMinor);
// Asks the display's OpenGL driver once (a context of its own on a 1x1 pixel buffer, made current on
// the calling thread only for the query); no display or no GL answers no shader version.
ShaderVersions AdapterShaderVersions();

}  // namespace mcd3d
