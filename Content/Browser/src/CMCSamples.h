// The sample content library, loaded by name; each call looks its export up again.
#pragma once

#include <Content/ContentTypes.h>

class CMCSamples {
 public:
  // Loads "MCSamples.dll"; a missing library leaves the holder empty.
  CMCSamples();
  ~CMCSamples();
  CMCSamples(const CMCSamples&) = delete;
  CMCSamples& operator=(const CMCSamples&) = delete;

  BOOL IsLoaded() const { return m_hModule != nullptr; }

  // Without the library 0x80070485; without the export the loader's error as an HRESULT.
  HRESULT CreateCallback(HANDLE* handle, OperationCallback callback, void* userData, BOOL async);
  HRESULT CancelCallback(HANDLE handle);
  HRESULT FreeCallback(HANDLE* handle);
  HRESULT GetSamplesList(SAMPLE_INFO* records, int* count, HANDLE handle);
  HRESULT CanInstallSample(SAMPLE_INFO* record);
  HRESULT InstallSample(SAMPLE_INFO* record, LPCWSTR folder, HANDLE handle);
  HRESULT InstallAutoContent(LPCWSTR folder, HANDLE handle);
  HRESULT GetSoftwareVersion(LPWSTR buffer, int* size);
  HRESULT DisplaySampleImage(SAMPLE_INFO* record, HWND window);
  HRESULT FreeSamples(SAMPLE_INFO* records, int count);

 private:
  template <class Function, class... Args>
  HRESULT Call(const char* name, Args... args);

  HMODULE m_hModule;
};
