// The site the frame gives one page: the page reports through it that it has changes to apply.
#pragma once

#include <OleDlg/OleCtl.h>

class CPropertyFrame;

class CPropertyPageSite : public IPropertyPageSite {
 public:
  CPropertyPageSite(CPropertyFrame* frame, LCID lcid);
  CPropertyPageSite(const CPropertyPageSite&) = delete;
  CPropertyPageSite& operator=(const CPropertyPageSite&) = delete;

  // The frame is gone: a page that still holds the site reaches nothing.
  void Detach() { m_frame = nullptr; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP OnStatusChange(DWORD dwFlags) override;
  STDMETHODIMP GetLocaleID(LCID* pLocaleID) override;
  STDMETHODIMP GetPageContainer(IUnknown** ppUnk) override;
  STDMETHODIMP TranslateAccelerator(LPMSG pMsg) override;

 private:
  ~CPropertyPageSite() = default;

  volatile LONG m_cRef = 1;
  CPropertyFrame* m_frame;
  LCID m_lcid;
};
