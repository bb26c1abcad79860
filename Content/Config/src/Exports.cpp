// The exports of MCConfig, under their undecorated names (C calling convention).
#include <Content/NsisEntries.h>
#include <Win32/FileApi.h>

#include <string>

#include "CCommandLine.h"
#include "CMCConfigFactory.h"

// C linkage keeps each name unmangled, so GetProcAddress finds an entry by its plain name, and
// default visibility keeps it exported even when the library is built with hidden symbols.
#define MC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

CMCConfigFactory* Updater() { return CMCConfigFactory::Instance(); }

}  // namespace

MC_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}

MC_EXPORT HRESULT InstallMattecraft(HANDLE handle) { return Updater()->Update(handle); }

MC_EXPORT HRESULT GetSoftwareVersion(wchar_t* buffer, int* size) { return Updater()->GetSoftwareVersion(buffer, size); }

MC_EXPORT HRESULT CreateCallback(HANDLE* out, OperationCallback callback, void* userData, BOOL async) {
  return Updater()->CreateCallback(out, callback, userData, async);
}

MC_EXPORT HRESULT FreeCallback(HANDLE* handle) { return Updater()->FreeCallback(handle); }

MC_EXPORT HRESULT CancelCallback(HANDLE handle) { return Updater()->CancelCallback(handle); }

MC_EXPORT LONG Initialize(const wchar_t* commandLine) { return Updater()->ParseOutputFolderSwitches(commandLine); }

// Has the signature rundll32 calls: owner window, library instance, one ANSI command line and show
// command. It returns nothing, so the outcome of CheckAndUpdate is not passed back to the caller.
MC_EXPORT void Install(HWND window, HINSTANCE instance, char* commandLine, int show) {
  (void)instance;
  (void)show;
  std::wstring line = CCommandLine::Widen(commandLine);
  std::wstring installed;
  if (!line.empty()) {
    // Folder switches are applied to the engine before the update starts; the loop below looks
    // only for the installed version.
    Updater()->ParseOutputFolderSwitches(line.c_str());
    CCommandLine arguments(line.c_str());
    for (const std::wstring& argument : arguments.Arguments()) {
      std::wstring value;
      bool matched = false;
      for (const wchar_t* name : {L"ver:", L"version:", L"v:"})
        if (CCommandLine::Match(argument, name, &value)) {
          matched = true;
          break;
        }
      // A named version ends the search and so overrides a bare number seen earlier: 1.2 followed
      // by a ver: switch holding 3.0 gives 3.0.
      if (matched && !value.empty()) {
        installed = value;
        break;
      }
      // A bare argument of digits and dots counts as the version. The search goes on after it, so
      // of 1.2 and 1.3 the later 1.3 is kept.
      if (!CCommandLine::IsSwitch(argument) && argument.find_first_not_of(L"0123456789.") == std::wstring::npos)
        installed = argument;
    }
  }
  // 1023 characters plus the terminator fill 1024, the size of the version buffer NSISInstall
  // uses.
  if (installed.size() > 1023) installed.resize(1023);
  Updater()->CheckAndUpdate(nullptr, installed.c_str(), window);
}

MC_EXPORT void Cleanup(HWND window, HINSTANCE instance, char* commandLine, int show) {
  (void)window;
  (void)instance;
  (void)show;
  std::wstring line = CCommandLine::Widen(commandLine);
  if (line.empty()) return;
  Updater()->ParseOutputFolderSwitches(line.c_str());
  CCommandLine arguments(line.c_str());
  for (const std::wstring& argument : arguments.Arguments()) {
    std::wstring candidate;
    // Without a path: or p: name the argument itself is tried as the path, less its first
    // character when it is a switch.
    if (!CCommandLine::Match(argument, L"path:", &candidate) && !CCommandLine::Match(argument, L"p:", &candidate))
      candidate = CCommandLine::IsSwitch(argument) ? argument.substr(1) : argument;
    // The existence test skips arguments that name nothing on disk. Only the first existing path
    // is cleaned up, then the search stops.
    if (!candidate.empty() && GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES) {
      Updater()->CleanupFolder(candidate.c_str());
      return;
    }
  }
}

MC_EXPORT void NSISCreateCallback(HWND parent, int stringSize, char* variables, nsis_stack_t** top,
                                  extra_parameters* extra) {
  NsisEnter(stringSize, variables, top, extra, true);
  NsisCreateCallback(Updater(), parent, extra);
}

MC_EXPORT void NSISCancelCallback(HWND parent, int stringSize, char* variables, nsis_stack_t** top,
                                  extra_parameters* extra) {
  (void)parent;
  NsisEnter(stringSize, variables, top, extra, false);
  NsisCancelCallback(Updater());
}

MC_EXPORT void NSISFreeCallback(HWND parent, int stringSize, char* variables, nsis_stack_t** top,
                                extra_parameters* extra) {
  (void)parent;
  NsisEnter(stringSize, variables, top, extra, false);
  NsisFreeCallback(Updater());
}

MC_EXPORT void NSISInstall(HWND parent, int stringSize, char* variables, nsis_stack_t** top, extra_parameters* extra) {
  NsisEnter(stringSize, variables, top, extra, true);
  wchar_t installed[1024];
  // The version is popped before the callback record, so the script has to push the record first
  // and the version last.
  NsisStack().PopString(installed, 1024);
  NSIS_CALLBACK* record = NsisPopRecord();
  HRESULT hr = Updater()->CheckAndUpdate(record ? record->hCallback : nullptr, installed, parent);
  // The script gets no HRESULT, so a failure is passed on as the error flag; success codes such as
  // S_FALSE do not set it.
  if (FAILED(hr)) NsisSetError(extra);
}
