// Base of a property page: a COM object whose face is a child dialog made from a dialog template of the
// module that holds the page's code, with its title from a string resource of the same module.
#pragma once

#include <User/WinUser.h>

#include "CUnknown.h"

// The module that holds the code of the caller: each module that uses it gets its own copy, so a page
// finds the resources of the module it is built into even where another module carries the same code.
__attribute__((visibility("hidden"))) inline HINSTANCE McPropertyPageModule() {
  static const char anchor = 0;
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&anchor), &module);
  return module;
}

class CBasePropertyPage : public IPropertyPage, public CUnknown {
 public:
  // DialogId names the page's dialog template and TitleId the string that titles its tab, both
  // resources of hInstance: by default the module whose code constructs the page.
  CBasePropertyPage(LPCTSTR pName, LPUNKNOWN pUnk, int DialogId, int TitleId,
                    HINSTANCE hInstance = McPropertyPageModule());
  ~CBasePropertyPage() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Hooks of a derived page; the defaults do nothing and answer S_OK.
  // SetObjects gave the page its object.
  virtual HRESULT OnConnect(IUnknown* pUnknown) { return NOERROR; }
  // SetObjects took the object away.
  virtual HRESULT OnDisconnect() { return NOERROR; }
  // The dialog exists (after WM_INITDIALOG), before it is placed and shown; a failure undoes Activate.
  virtual HRESULT OnActivate() { return NOERROR; }
  // The dialog is about to be destroyed.
  virtual HRESULT OnDeactivate() { return NOERROR; }
  // Apply found the page dirty; success makes it clean.
  virtual HRESULT OnApplyChanges() { return NOERROR; }
  // Every message of the page's dialog, as a dialog procedure answers it (FALSE: not handled).
  virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

  // IPropertyPage
  STDMETHODIMP SetPageSite(IPropertyPageSite* pPageSite) override;
  STDMETHODIMP Activate(HWND hwndParent, LPCRECT prect, BOOL fModal) override;
  STDMETHODIMP Deactivate() override;
  STDMETHODIMP GetPageInfo(PROPPAGEINFO* pPageInfo) override;
  STDMETHODIMP SetObjects(ULONG cObjects, LPUNKNOWN* ppUnk) override;
  STDMETHODIMP Show(UINT nCmdShow) override;
  STDMETHODIMP Move(LPCRECT prect) override;
  STDMETHODIMP IsPageDirty() override { return m_bDirty ? S_OK : S_FALSE; }
  STDMETHODIMP Apply() override;
  STDMETHODIMP Help(LPCWSTR lpszHelpDir) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(LPMSG lpMsg) override { return E_NOTIMPL; }

  // The procedure of every page dialog: binds the dialog to its page at WM_INITDIALOG and hands each
  // message to the page's OnReceiveMessage.
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

 protected:
  // Marks the page changed and tells the site, so the frame can offer Apply.
  void SetDirty();

  HWND m_hwnd = nullptr;                      // the page's dialog while active
  HWND m_Dlg = nullptr;                       // the same dialog, known from WM_INITDIALOG on
  IPropertyPageSite* m_pPageSite = nullptr;   // counted
  BOOL m_bObjectSet = FALSE;                  // SetObjects gave an object
  BOOL m_bDirty = FALSE;
  HINSTANCE m_hInstance;                      // holds the dialog template and the title string

 private:
  int m_TitleId;
  int m_DialogId;
};
