/*
 * Base object for audio data providers: it exposes IDataProvider, and its GetAudioData clears the
 * outputs and reports E_NOTIMPL, leaving real data to an override.
 */
#include <Capturing/CDataProvider.h>

CDataProvider::CDataProvider() : CUnknown(L"Audio data provider", nullptr) {}

STDMETHODIMP CDataProvider::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IDataProvider) return GetInterface(static_cast<IDataProvider*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CDataProvider::GetAudioData(BYTE** buffer, LONG* size) {
  if (buffer) *buffer = nullptr;
  if (size) *size = 0;
  return E_NOTIMPL;
}
