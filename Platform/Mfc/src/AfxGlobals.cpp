/*
 * Keeps the process-wide instance and resource module handles in atomics and looks resources up
 * through them. An unset handle falls back one step: resources to the instance, the instance to
 * the module of the running executable.
 */
#include <Mfc/AfxGlobals.h>

#include <Win32/ModuleApi.h>
#include <Win32/Resources.h>

#include <atomic>

namespace {
std::atomic<HINSTANCE> g_instance{nullptr};
std::atomic<HINSTANCE> g_resources{nullptr};
}  // namespace

HINSTANCE AFXAPI AfxGetInstanceHandle() {
  HINSTANCE instance = g_instance.load();
  return instance ? instance : GetModuleHandleW(nullptr);
}

void AFXAPI AfxSetInstanceHandle(HINSTANCE instance) { g_instance = instance; }

HINSTANCE AFXAPI AfxGetResourceHandle() {
  HINSTANCE resources = g_resources.load();
  return resources ? resources : AfxGetInstanceHandle();
}

void AFXAPI AfxSetResourceHandle(HINSTANCE resources) { g_resources = resources; }

HINSTANCE AFXAPI AfxFindResourceHandle(LPCWSTR name, LPCWSTR type) {
  HINSTANCE resources = AfxGetResourceHandle();
  if (FindResourceW(resources, name, type)) return resources;
  // Returned without a lookup of its own, so the caller's search there can still fail.
  return AfxGetInstanceHandle();
}
