/*
 * Passes the output path to the wrapped filter's IFileSinkFilter, turning any success code into
 * S_OK.
 */
#include <Capturing/DSFileWritterBase.h>

HRESULT DSFileWritterBase::SetFileName(LPCWSTR path) {
  if (!m_filter) return E_POINTER;
  IFileSinkFilter* sink = nullptr;
  HRESULT hr = m_filter->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink));
  if (FAILED(hr)) return hr;
  hr = sink->SetFileName(path, nullptr);
  sink->Release();
  return FAILED(hr) ? hr : S_OK;
}
