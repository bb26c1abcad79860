// One run of the property frame: the pages made for it, their sites, and the modal dialog that shows
// them with one tab per page and OK, Cancel and Apply.
#pragma once

#include <OleDlg/OleCtl.h>

#include <string>
#include <vector>

class CPropertyPageSite;

class CPropertyFrame {
 public:
  static constexpr int kTabsId = 0x3020;
  static constexpr int kApplyId = 0x3021;

  CPropertyFrame(LPCOLESTR caption, LCID lcid);
  CPropertyFrame(const CPropertyFrame&) = delete;
  CPropertyFrame& operator=(const CPropertyFrame&) = delete;
  ~CPropertyFrame();

  // Makes each page, gives it its site and the objects, and asks for its title and size. Pages that
  // fail any step are left out; fails with the first page's error when no page is left.
  HRESULT CreatePages(ULONG cPages, const CLSID* clsids, ULONG cObjects, LPUNKNOWN* objects);
  // Shows the frame modally until OK or Cancel; the pages are released afterwards.
  HRESULT Run(HWND owner, int x, int y);

  // A page's site passes on the page's news: changes to offer for Apply (PROPPAGESTATUS_DIRTY), changes to
  // apply now (PROPPAGESTATUS_VALIDATE), or none left (PROPPAGESTATUS_CLEAN).
  void OnPageStatusChange(CPropertyPageSite* site, DWORD flags);

 private:
  struct Page {
    IPropertyPage* page = nullptr;
    CPropertyPageSite* site = nullptr;
    std::wstring title;
    SIZE size = {};
  };

  static INT_PTR CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  std::vector<BYTE> BuildTemplate() const;
  void OnInitDialog(HWND hwnd);
  void SelectPage(int index);
  // Applies every dirty page; the first failure stops it and brings its page to the front.
  HRESULT ApplyAll();
  void UpdateApply();
  void Close(INT_PTR result);
  void DeactivateCurrent();
  void ReleasePages();

  std::wstring m_caption;
  LCID m_lcid;
  std::vector<Page> m_pages;
  HWND m_hwnd = nullptr;
  HWND m_tabs = nullptr;
  int m_current = -1;
  bool m_active = false;  // the current page accepted Activate
  RECT m_body = {};       // the frame drawn around the pages
  RECT m_pageRect = {};
};
