// Entry points of the Mattefilters COM server.
#include <DirectShow/BaseClasses/CFactoryTemplate.h>

#include "FilterTable.h"

#ifndef DLL_PROCESS_ATTACH
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#endif

namespace {

// The exports and DllMain share this one table.
const CFactoryTemplate* const g_Templates = mattefilters::Templates();
const int g_cTemplates = mattefilters::TemplateCount();

}  // namespace

MC_FILTER_LIBRARY_EXPORTS(g_Templates, g_cTemplates)

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // The last argument tells loading from unloading. Thread notifications match neither test and
  // simply return TRUE.
  if (reason == DLL_PROCESS_ATTACH) McDllInitClasses(g_Templates, g_cTemplates, TRUE);
  if (reason == DLL_PROCESS_DETACH) McDllInitClasses(g_Templates, g_cTemplates, FALSE);
  return TRUE;
}
