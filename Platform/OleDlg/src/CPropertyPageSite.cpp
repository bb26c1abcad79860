/*
 * Relays a page's status reports to the frame and hands out the locale it was built with. The
 * reference count decides its lifetime, while the frame pointer is only borrowed and Detach clears
 * it, so a page may keep the site longer than the frame exists.
 */
#include "CPropertyPageSite.h"

#include "CPropertyFrame.h"

CPropertyPageSite::CPropertyPageSite(CPropertyFrame* frame, LCID lcid) : m_frame(frame), m_lcid(lcid) {}

STDMETHODIMP CPropertyPageSite::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPropertyPageSite) {
    *ppv = static_cast<IPropertyPageSite*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CPropertyPageSite::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CPropertyPageSite::Release() {
  LONG count = InterlockedDecrement(&m_cRef);
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

STDMETHODIMP CPropertyPageSite::OnStatusChange(DWORD dwFlags) {
  // Passing this tells the frame which page reports; after Detach the call does nothing and still
  // succeeds.
  if (m_frame) m_frame->OnPageStatusChange(this, dwFlags);
  return S_OK;
}

STDMETHODIMP CPropertyPageSite::GetLocaleID(LCID* pLocaleID) {
  if (!pLocaleID) return E_POINTER;
  *pLocaleID = m_lcid;
  return S_OK;
}

STDMETHODIMP CPropertyPageSite::GetPageContainer(IUnknown** ppUnk) {
  if (ppUnk) *ppUnk = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CPropertyPageSite::TranslateAccelerator(LPMSG) { return S_FALSE; }
