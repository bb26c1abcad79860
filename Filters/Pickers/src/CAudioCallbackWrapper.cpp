/*
 * Builds the do-nothing callback without an outer object and answers for IAudioPickerCallback,
 * leaving other interfaces to CUnknown.
 */
#include <Pickers/CAudioCallbackWrapper.h>

CAudioCallbackWrapper::CAudioCallbackWrapper() : CUnknown(L"Audio callback", nullptr) {}

STDMETHODIMP CAudioCallbackWrapper::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IAudioPickerCallback) return GetInterface(static_cast<IAudioPickerCallback*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}
