/*
 * Forwards each operation to a function looked up by name in a library loaded at run time. The
 * constructor loads the library and the destructor frees it; in between, the public methods only
 * supply an export name and a signature to Call, which does the lookup and turns a missing library
 * or export into a failure code.
 */
#include "CMCSamples.h"

#include <Win32/WinError.h>
#include <Win32/ModuleApi.h>

#include "ModuleNames.h"

CMCSamples::CMCSamples() : m_hModule(::LoadLibraryW(kSamplesLibrary)) {}

CMCSamples::~CMCSamples() {
  if (m_hModule) ::FreeLibrary(m_hModule);
}

// Function is spelled out by the caller and Args is deduced. The cast is unchecked, so the
// signature, WINAPI included, has to match the export exactly; a mismatch still compiles.
template <class Function, class... Args>
HRESULT CMCSamples::Call(const char* name, Args... args) {
  if (!m_hModule) return static_cast<HRESULT>(0x80070485);
  auto function = reinterpret_cast<Function>(::GetProcAddress(m_hModule, name));
  if (!function) {
    // Read at once, before another call can replace it. Zero would convert to S_OK, so 127
    // (ERROR_PROC_NOT_FOUND) takes its place and gives 0x8007007F.
    DWORD error = ::GetLastError();
    // A missing export is never reported as success.
    return HRESULT_FROM_WIN32(error ? error : ERROR_PROC_NOT_FOUND);
  }
  return function(args...);
}

HRESULT CMCSamples::CreateCallback(HANDLE* handle, OperationCallback callback, void* userData, BOOL async) {
  return Call<HRESULT(WINAPI*)(HANDLE*, OperationCallback, void*, BOOL)>("CreateCallback", handle, callback, userData,
                                                                         async);
}
HRESULT CMCSamples::CancelCallback(HANDLE handle) { return Call<HRESULT(WINAPI*)(HANDLE)>("CancelCallback", handle); }
HRESULT CMCSamples::FreeCallback(HANDLE* handle) { return Call<HRESULT(WINAPI*)(HANDLE*)>("FreeCallback", handle); }
HRESULT CMCSamples::GetSamplesList(SAMPLE_INFO* records, int* count, HANDLE handle) {
  return Call<HRESULT(WINAPI*)(SAMPLE_INFO*, int*, HANDLE)>("GetSamplesList", records, count, handle);
}
HRESULT CMCSamples::CanInstallSample(SAMPLE_INFO* record) {
  return Call<HRESULT(WINAPI*)(SAMPLE_INFO*)>("CanInstallSample", record);
}
HRESULT CMCSamples::InstallSample(SAMPLE_INFO* record, LPCWSTR folder, HANDLE handle) {
  return Call<HRESULT(WINAPI*)(SAMPLE_INFO*, LPCWSTR, HANDLE)>("InstallSample", record, folder, handle);
}
HRESULT CMCSamples::InstallAutoContent(LPCWSTR folder, HANDLE handle) {
  return Call<HRESULT(WINAPI*)(LPCWSTR, HANDLE)>("InstallAutoContent", folder, handle);
}
HRESULT CMCSamples::GetSoftwareVersion(LPWSTR buffer, int* size) {
  return Call<HRESULT(WINAPI*)(LPWSTR, int*)>("GetSoftwareVersion", buffer, size);
}
HRESULT CMCSamples::DisplaySampleImage(SAMPLE_INFO* record, HWND window) {
  return Call<HRESULT(WINAPI*)(SAMPLE_INFO*, HWND)>("DisplaySampleImage", record, window);
}
HRESULT CMCSamples::FreeSamples(SAMPLE_INFO* records, int count) {
  return Call<HRESULT(WINAPI*)(SAMPLE_INFO*, int)>("FreeSamples", records, count);
}
