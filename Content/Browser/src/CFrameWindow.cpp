/*
 * A child window that paints its whole client area in its background colour and returns TRUE so
 * that Windows does no erasing of its own.
 */
#include "CFrameWindow.h"

#include <SkinControls/SkinPaint.h>

BEGIN_MESSAGE_MAP(CFrameWindow, CWnd)
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CFrameWindow::Create(const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(AfxRegisterWndClass(0), L"FRAME", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id);
}

BOOL CFrameWindow::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  skin::Fill(dc->m_hDC, client, skin::ToColorRef(m_crBack));
  return TRUE;
}
