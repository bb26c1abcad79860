/*
 * Moves the thumb in answer to scroll messages reflected by the parent, since a Windows scroll bar
 * control does not do so by itself.
 */
#include <SkinControls/CTimeLineScrollBar.h>

#include <algorithm>

BEGIN_MESSAGE_MAP(CTimeLineScrollBar, CScrollBar)
  ON_WM_HSCROLL_REFLECT()
END_MESSAGE_MAP()

void CTimeLineScrollBar::HScroll(UINT code, UINT pos) {
  SCROLLINFO info{sizeof(info), SIF_ALL};
  if (!::GetScrollInfo(m_hWnd, SB_CTL, &info)) return;
  // With range 0 to 99 and page 10 the last reachable position is 90; a page of 0 or 1 leaves it
  // at nMax.
  const int last = std::max(info.nMin, info.nMax - std::max(0, static_cast<int>(info.nPage) - 1));
  int at = info.nPos;
  switch (code) {
    case SB_LINELEFT: at -= 1; break;
    case SB_LINERIGHT: at += 1; break;
    case SB_PAGELEFT: at -= static_cast<int>(info.nPage); break;
    case SB_PAGERIGHT: at += static_cast<int>(info.nPage); break;
    case SB_LEFT: at = info.nMin; break;
    case SB_RIGHT: at = last; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: at = static_cast<int>(pos); break;
    // SB_ENDSCROLL lands here, as it carries no movement.
    default: return;
  }
  ::SetScrollPos(m_hWnd, SB_CTL, std::clamp(at, info.nMin, last), TRUE);
}
