/*
 * Asks the system's EGL library which OpenGL driver is in use, without needing a window or a
 * display server. The steps nest, library, display, config, context, strings, and each level gives
 * back what it acquired before falling through to the single return. The caller's struct is
 * written only once a renderer string is in hand, so a false result leaves it untouched.
 */
#include "GlRenderer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

namespace {

#define GL_VENDOR 0x1F00
#define GL_RENDERER 0x1F01
#define GL_VERSION 0x1F02

typedef const unsigned char* (*PFN_glGetString)(unsigned int name);

// Gives null when the library lacks the name, so a result must be tested before it is called.
template <class F>
F Symbol(void* library, const char* name) {
  return reinterpret_cast<F>(dlsym(library, name));
}

}  // namespace

bool ReadGlRenderer(GlRenderer& info) {
  // Loaded at run time: a machine without EGL still gets the rest of its description.
  void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (egl == nullptr) return false;
  auto getProc = Symbol<PFNEGLGETPROCADDRESSPROC>(egl, "eglGetProcAddress");
  auto initialize = Symbol<PFNEGLINITIALIZEPROC>(egl, "eglInitialize");
  auto terminate = Symbol<PFNEGLTERMINATEPROC>(egl, "eglTerminate");
  auto bindApi = Symbol<PFNEGLBINDAPIPROC>(egl, "eglBindAPI");
  auto chooseConfig = Symbol<PFNEGLCHOOSECONFIGPROC>(egl, "eglChooseConfig");
  auto createContext = Symbol<PFNEGLCREATECONTEXTPROC>(egl, "eglCreateContext");
  auto destroyContext = Symbol<PFNEGLDESTROYCONTEXTPROC>(egl, "eglDestroyContext");
  auto makeCurrent = Symbol<PFNEGLMAKECURRENTPROC>(egl, "eglMakeCurrent");
  bool found = false;
  if (getProc && initialize && terminate && bindApi && chooseConfig && createContext && destroyContext && makeCurrent) {
    // An extension entry point, so it is asked for through eglGetProcAddress; null leaves no
    // display and skips the rest.
    auto platformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(getProc("eglGetPlatformDisplayEXT"));
    EGLDisplay display =
        platformDisplay ? platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr) : EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    if (display != EGL_NO_DISPLAY && initialize(display, &major, &minor)) {
      const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
      EGLConfig config = nullptr;
      EGLint count = 0;
      // The API must be bound before the context is created, since EGL otherwise defaults to
      // OpenGL ES. Choosing can succeed with no match, hence the count test.
      if (bindApi(EGL_OPENGL_API) && chooseConfig(display, attributes, &config, 1, &count) && count > 0) {
        EGLContext context = createContext(display, config, EGL_NO_CONTEXT, nullptr);
        if (context != EGL_NO_CONTEXT) {
          auto getString = reinterpret_cast<PFN_glGetString>(getProc("glGetString"));
          // glGetString answers only while a context is current; no surface is needed because
          // nothing is drawn.
          if (getString && makeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
            const unsigned char* vendor = getString(GL_VENDOR);
            const unsigned char* renderer = getString(GL_RENDERER);
            const unsigned char* version = getString(GL_VERSION);
            // The driver owns these strings, so they are copied while the context still exists.
            // Only the renderer is required; a null vendor or version becomes empty.
            if (renderer != nullptr) {
              info.renderer = reinterpret_cast<const char*>(renderer);
              info.vendor = vendor ? reinterpret_cast<const char*>(vendor) : "";
              info.version = version ? reinterpret_cast<const char*>(version) : "";
              found = true;
            }
            // A context that is still current would only be marked for deletion, so it is released
            // first.
            makeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
          }
          destroyContext(display, context);
        }
      }
      terminate(display);
    }
  }
  // The EGL library stays loaded: drivers it loaded may have registered exit handlers.
  return found;
}
