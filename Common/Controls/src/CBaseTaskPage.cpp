/*
 * Paints the grey framed background of task pages and passes their messages on, with the page
 * pointer as WPARAM so the receiver can tell which page sent them.
 */
#include <SkinControls/CBaseTaskPage.h>

BEGIN_MESSAGE_MAP(CBaseTaskPage, CDialog)
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

LRESULT CBaseTaskPage::NotifyOwner(UINT msg, LPARAM lParam) {
  const WPARAM self = reinterpret_cast<WPARAM>(this);
  // An explicit owner wins over the parent window; with neither, the answer is 0.
  if (m_hOwner) return ::SendMessageW(m_hOwner, msg, self, lParam);
  HWND parent = ::IsWindow(m_hWnd) ? ::GetParent(m_hWnd) : nullptr;
  return parent ? ::SendMessageW(parent, msg, self, lParam) : 0;
}

BOOL CBaseTaskPage::OnEraseBkgnd(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  dc->FillSolidRect(&r, RGB(0x5A, 0x5A, 0x5A));
  // Leaves the two rightmost pixel columns as plain fill outside the frame.
  r.right -= 2;
  dc->Draw3dRect(&r, RGB(0x46, 0x46, 0x46), RGB(0x32, 0x32, 0x32));
  return TRUE;
}
