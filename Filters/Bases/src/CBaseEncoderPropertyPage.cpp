/*
 * Routes a property page's IUnknown calls to its owner, so that reference counts and interface
 * queries reach the controlling object, and leaves help and keyboard handling unimplemented.
 */
#include <Bases/CBaseEncoderPropertyPage.h>

CBaseEncoderPropertyPage::CBaseEncoderPropertyPage(LPCTSTR pName, LPUNKNOWN pUnk, int DialogId, int TitleId,
                                                   HINSTANCE hInstance)
    : CBasePropertyPage(pName, pUnk, DialogId, TitleId, hInstance) {}

STDMETHODIMP CBaseEncoderPropertyPage::QueryInterface(REFIID riid, void** ppv) {
  return GetOwner()->QueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CBaseEncoderPropertyPage::AddRef() { return GetOwner()->AddRef(); }

STDMETHODIMP_(ULONG) CBaseEncoderPropertyPage::Release() { return GetOwner()->Release(); }

// Both answers are success codes, so callers must compare with S_OK.
STDMETHODIMP CBaseEncoderPropertyPage::IsPageDirty() { return m_bDirty ? S_OK : S_FALSE; }

STDMETHODIMP CBaseEncoderPropertyPage::Help(LPCWSTR) { return E_NOTIMPL; }

STDMETHODIMP CBaseEncoderPropertyPage::TranslateAccelerator(LPMSG) { return E_NOTIMPL; }
