// The OpenGL renderer of this machine, read through a surfaceless EGL context when one can be made.
#pragma once

#include <string>

struct GlRenderer {
  std::string vendor;
  std::string renderer;
  std::string version;
};

// False when no EGL library, display or context is available.
bool ReadGlRenderer(GlRenderer& info);
