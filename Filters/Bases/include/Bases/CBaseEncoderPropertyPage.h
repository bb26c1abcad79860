// Base of the encoders' property pages: its IUnknown is the owner's, and it answers no help and no
// accelerators.
#pragma once

#include <DirectShow/BaseClasses/CBasePropertyPage.h>

class CBaseEncoderPropertyPage : public CBasePropertyPage {
 public:
  CBaseEncoderPropertyPage(LPCTSTR pName, LPUNKNOWN pUnk, int DialogId, int TitleId,
                           HINSTANCE hInstance = McPropertyPageModule());

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // S_OK when the page has changes to apply, S_FALSE otherwise.
  STDMETHODIMP IsPageDirty() override;
  STDMETHODIMP Help(LPCWSTR lpszHelpDir) override;
  STDMETHODIMP TranslateAccelerator(LPMSG lpMsg) override;
};
