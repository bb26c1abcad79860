// The control classes that draw, measure or delete their own items take those messages from their
// parent before the message map does.
#include <Mfc/CButton.h>
#include <Mfc/CComboBox.h>
#include <Mfc/CScrollBar.h>
#include <Mfc/CStatic.h>

// Only WM_DRAWITEM is taken here, with lParam pointing to the DRAWITEMSTRUCT; result is then left
// unwritten, and TRUE reports the message as handled.
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, result);
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  return TRUE;
}

BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, result);
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  return TRUE;
}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_DRAWITEM: DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); return TRUE;
    case WM_MEASUREITEM: MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); return TRUE;
    case WM_DELETEITEM: DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam)); return TRUE;
    default: return CWnd::OnChildNotify(message, wParam, lParam, result);
  }
}

// Leaves text empty when the index has no item or reading it fails. The buffer has one character
// more than the length for the terminator, and ReleaseBuffer then cuts the string to the count
// actually copied.
void CComboBox::GetLBText(int index, CString& text) const {
  int length = GetLBTextLen(index);
  if (length < 0) {
    text.Empty();
    return;
  }
  int n = GetLBText(index, text.GetBufferSetLength(length + 1));
  text.ReleaseBuffer(n < 0 ? 0 : n);
}

// The highest position the thumb can reach, which a page size lowers: range 0 to 99 with page 10
// gives 99 - 9 = 90. A page larger than the range gives nMin.
int CScrollBar::GetScrollLimit() {
  SCROLLINFO info{};
  if (!GetScrollInfo(&info, SIF_RANGE | SIF_PAGE)) return 0;
  int limit = info.nMax - static_cast<int>(info.nPage > 0 ? info.nPage - 1 : 0);
  return limit < info.nMin ? info.nMin : limit;
}
