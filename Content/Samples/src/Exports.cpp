// The exports of MCSamples, under their undecorated names.
#include <Content/NsisEntries.h>
#include <Win32/FileApi.h>

#include <string>

#include "CMCSamplesFactory.h"

// Forwards the exported C functions to the one engine that CMCSamplesFactory::Instance returns, so
// callers share its handles, records and tables. The plain exports hand back the engine's HRESULT.
// The installer entries return nothing: they take arguments from the installer's string stack and
// report failure through its error flag. They call NsisEnter first, because it stores the string
// size, variables and stack top that the later pops use.
#define MC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

CMCSamplesFactory* Engine() { return CMCSamplesFactory::Instance(); }

}  // namespace

MC_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}

MC_EXPORT HRESULT WINAPI GetSamplesList(SAMPLE_INFO* records, int* count, HANDLE handle) {
  return Engine()->GetSamplesList(records, count, handle);
}

MC_EXPORT HRESULT WINAPI CopySample(const SAMPLE_INFO* source, SAMPLE_INFO* target) {
  return Engine()->CopySample(source, target);
}

MC_EXPORT HRESULT WINAPI FreeSample(SAMPLE_INFO* record) { return Engine()->FreeSample(record); }

MC_EXPORT HRESULT WINAPI FreeSamples(SAMPLE_INFO* records, int count) {
  if (records == nullptr) return E_POINTER;
  // A count of zero is refused as an argument error, not taken as nothing to do.
  if (count < 1) return E_INVALIDARG;
  // The single results are dropped, so S_OK tells that the arguments were accepted, not that each
  // record was released.
  for (int i = 0; i < count; ++i) Engine()->FreeSample(&records[i]);
  return S_OK;
}

MC_EXPORT HRESULT WINAPI DisplaySampleImage(SAMPLE_INFO* record, HWND window) {
  return Engine()->DisplaySampleImage(record, window);
}

MC_EXPORT HRESULT WINAPI SaveSampleImageToFile(SAMPLE_INFO* record, const wchar_t* file) {
  return Engine()->SaveSampleImageToFile(record, file);
}

MC_EXPORT HRESULT WINAPI SaveSampleImageToStream(SAMPLE_INFO* record, IStream* stream) {
  return Engine()->SaveSampleImageToStream(record, stream);
}

MC_EXPORT HRESULT WINAPI InstallSample(SAMPLE_INFO* record, const wchar_t* folder, HANDLE handle) {
  return Engine()->InstallSample(record, folder, handle);
}

MC_EXPORT HRESULT WINAPI InstallAutoContent(const wchar_t* folder, HANDLE handle) {
  return Engine()->InstallAutoContent(folder, handle);
}

MC_EXPORT HRESULT WINAPI CanInstallSample(SAMPLE_INFO* record) {
  CMCSamplesFactory* engine = Engine();
  // Ownership is checked before CanInstall is called, so a foreign record ends here with
  // E_INVALIDARG.
  if (!engine->IsOwnRecord(record)) return E_INVALIDARG;
  return engine->CanInstall(record);
}

MC_EXPORT HRESULT WINAPI GetSoftwareVersion(wchar_t* buffer, int* size) {
  return Engine()->GetSoftwareVersion(buffer, size);
}

MC_EXPORT HRESULT WINAPI FindSampleByName(const wchar_t* name, SAMPLE_INFO* result) {
  return Engine()->FindSample(name, false, result);
}

MC_EXPORT HRESULT WINAPI FindSampleByID(const wchar_t* id, SAMPLE_INFO* result) {
  return Engine()->FindSample(id, true, result);
}

MC_EXPORT HRESULT WINAPI CreateCallback(HANDLE* out, OperationCallback callback, void* userData, BOOL async) {
  return Engine()->CreateCallback(out, callback, userData, async);
}

MC_EXPORT HRESULT WINAPI FreeCallback(HANDLE* handle) { return Engine()->FreeCallback(handle); }

MC_EXPORT HRESULT WINAPI CancelCallback(HANDLE handle) { return Engine()->CancelCallback(handle); }

// The result is a plain 1, not an HRESULT; the body does no more than obtain the engine instance.
MC_EXPORT LONG WINAPI Initialize(LONG ignored) {
  (void)ignored;
  Engine();
  return 1;
}

MC_EXPORT HRESULT WINAPI ZipExtract(const wchar_t* archive, const wchar_t* folder, HANDLE handle) {
  return Engine()->ZipExtract(archive, folder, handle);
}

MC_EXPORT void NSISCreateCallback(HWND parent, int stringSize, char* variables, nsis_stack_t** top,
                                  extra_parameters* extra) {
  NsisEnter(stringSize, variables, top, extra, true);
  NsisCreateCallback(Engine(), parent, extra);
}

MC_EXPORT void NSISCancelCallback(HWND parent, int stringSize, char* variables, nsis_stack_t** top,
                                  extra_parameters* extra) {
  (void)parent;
  // Cancelling passes false, so an error flag left by an earlier installer step is not cleared
  // here; freeing does the same, while the creating, installing and extracting entries clear it.
  NsisEnter(stringSize, variables, top, extra, false);
  NsisCancelCallback(Engine());
}

MC_EXPORT void NSISFreeCallback(HWND parent, int stringSize, char* variables, nsis_stack_t** top,
                                extra_parameters* extra) {
  (void)parent;
  NsisEnter(stringSize, variables, top, extra, false);
  NsisFreeCallback(Engine());
}

MC_EXPORT void NSISInstall(HWND parent, int stringSize, char* variables, nsis_stack_t** top, extra_parameters* extra) {
  (void)parent;
  NsisEnter(stringSize, variables, top, extra, true);
  wchar_t folder[1024];
  // The folder lies on top of the stack and the record number below it, so the pops must keep this
  // order.
  NsisStack().PopString(folder, 1024);
  NSIS_CALLBACK* record = NsisPopRecord();
  // Without a live record the handle is null, and the installation is called without a callback.
  HRESULT hr = Engine()->InstallAutoContent(folder, record ? record->hCallback : nullptr);
  if (FAILED(hr)) NsisSetError(extra);
}

// Extracts the zip files lying directly in the source folder into the target folder. The script
// must leave the source on top of the stack and the target under it.
MC_EXPORT void NSISZipExtractAll(HWND parent, int stringSize, char* variables, nsis_stack_t** top,
                                 extra_parameters* extra) {
  (void)parent;
  NsisEnter(stringSize, variables, top, extra, true);
  wchar_t source[1024], target[1024];
  CNsisStack stack = NsisStack();
  stack.PopString(source, 1024);
  stack.PopString(target, 1024);
  std::wstring from = source, to = target;
  if (!from.empty() && from.back() != L'\\' && from.back() != L'/') from += L'\\';
  if (!to.empty() && to.back() != L'\\' && to.back() != L'/') to += L'\\';
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((from + L"*.zip").c_str(), &data);
  // A folder without zip files ends here with the error flag still clear.
  if (find == INVALID_HANDLE_VALUE) return;
  int extracted = 0;
  HRESULT last = S_OK;
  do {
    // In a do-while loop, continue jumps to the condition, so the search still moves on to the
    // next entry.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    last = Engine()->ZipExtract((from + data.cFileName).c_str(), to.c_str(), nullptr);
    if (SUCCEEDED(last)) ++extracted;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  // One extracted archive is enough to keep the flag clear: with three archives and two failures,
  // extracted is 1. If only folders matched, last is still S_OK and no error is set.
  if (extracted == 0 && FAILED(last)) NsisSetError(extra);
}
