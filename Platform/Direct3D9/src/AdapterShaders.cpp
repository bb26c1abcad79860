/*
 * Finds out which shader model the display's OpenGL driver can run by opening a temporary GLX
 * context, reading its version strings and mapping them to Direct3D version values. The public
 * query runs the probe under a once-flag, retrying when it yields no shaders, and later calls
 * return the stored answer. A failure at any step of the probe ends in the same "none" value, so
 * callers get no separate error.
 */
#include "AdapterShaders.h"

#include <Direct3D9/d3d9.h>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <mutex>
#include <thread>

namespace mcd3d {

// Both versions must reach a step for it to count: GL 2.1 with GLSL 1.20 becomes 21 and 120 and
// gives model 3, while GL 2.1 with GLSL 1.10 gives model 2. All zeros give the tagged "none"
// values.
ShaderVersions ShaderVersionsFor(int glMajor, int glMinor, int glslMajor, int glslMinor) {
  ShaderVersions v{D3DVS_VERSION(0, 0), D3DPS_VERSION(0, 0)};
  const int gl = glMajor * 10 + glMinor;
  const int glsl = glslMajor * 100 + glslMinor;
  // GL 2.0 with GLSL 1.10 runs vertex and fragment programs of shader model 2; GL 2.1 with GLSL 1.20
  // lifts the limits of model 3.
  if (gl >= 21 && glsl >= 120) {
    v.vertex = D3DVS_VERSION(3, 0);
    v.pixel = D3DPS_VERSION(3, 0);
  } else if (gl >= 20 && glsl >= 110) {
    v.vertex = D3DVS_VERSION(2, 0);
    v.pixel = D3DPS_VERSION(2, 0);
  }
  return v;
}

namespace {

// Xlib's default handler ends the process on a protocol error; swallowing the error lets a refused
// pbuffer or context count as a failed probe.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

ShaderVersions Probe() {
  ShaderVersions none = ShaderVersionsFor(0, 0, 0, 0);
  Display* display = XOpenDisplay(nullptr);
  if (!display) return none;
  ShaderVersions found = none;
  const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
  if (configs && count > 0) {
    auto previous = XSetErrorHandler(IgnoreXErrors);
    const int size[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
    GLXPbuffer buffer = glXCreatePbuffer(display, configs[0], size);
    GLXContext context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
    GLXContext current = glXGetCurrentContext();
    // A context already current on this thread is left alone: the query is skipped and the probe
    // answers none.
    if (buffer && context && !current && glXMakeContextCurrent(display, buffer, buffer, context)) {
      // Zeros stay in place when a string is missing or does not parse, which maps to no shaders.
      // "1.20" reads as 1 and 20, the form the mapping expects.
      int glMajor = 0, glMinor = 0, glslMajor = 0, glslMinor = 0;
      auto version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
      auto shading = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
      if (version) std::sscanf(version, "%d.%d", &glMajor, &glMinor);
      if (shading) std::sscanf(shading, "%d.%d", &glslMajor, &glslMinor);
      found = ShaderVersionsFor(glMajor, glMinor, glslMajor, glslMinor);
      glXMakeContextCurrent(display, None, None, nullptr);
    }
    if (context) glXDestroyContext(display, context);
    if (buffer) glXDestroyPbuffer(display, buffer);
    // X errors arrive asynchronously. The sync brings in those still pending while the ignoring
    // handler is installed; otherwise they would reach the previous one.
    XSync(display, False);
    XSetErrorHandler(previous);
  }
  if (configs) XFree(configs);
  XCloseDisplay(display);
  return found;
}

}  // namespace

ShaderVersions AdapterShaderVersions() {
  static std::once_flag once;
  static ShaderVersions versions;
  // A busy X server now and then refuses the probe's off-screen context: ask again before taking none.
  std::call_once(once, [] {
    const ShaderVersions none = ShaderVersionsFor(0, 0, 0, 0);
    // Without DISPLAY a retry has little to wait for, so one probe is enough. With it, a driver
    // that keeps answering none costs five probes and about 500 ms of sleep, during which other
    // first callers wait in call_once.
    const int attempts = std::getenv("DISPLAY") ? 5 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
      versions = Probe();
      if (versions.pixel != none.pixel || versions.vertex != none.vertex) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  return versions;
}

}  // namespace mcd3d
