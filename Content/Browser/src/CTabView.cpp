/*
 * Keeps a list of panels it owns, shows one of them and, on a resize, stretches them all over its
 * client area, hidden ones included. The panels are deleted when the window is destroyed, or by
 * the destructor if that has not happened. A panel must be added only once, since deletion walks
 * the list.
 */
#include "CTabView.h"

#include <SkinControls/SkinPaint.h>

#include "CSamplesPanel.h"

BEGIN_MESSAGE_MAP(CTabView, CWnd)
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CTabView::~CTabView() { DeletePanels(); }

BOOL CTabView::Create(const RECT& rect, CWnd* parent, UINT id) {
  skin::RegisterControlClass(L"TabViewCtrl", ::CreateSolidBrush(skin::ToColorRef(m_crBack)));
  return CWnd::Create(L"TabViewCtrl", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id);
}

void CTabView::AddPanel(CSamplesPanel* panel) {
  if (panel) m_panels.push_back(panel);
}

void CTabView::ShowPanel(CSamplesPanel* panel) {
  if (!panel) return;
  for (CSamplesPanel* each : m_panels)
    if (each != panel && ::IsWindow(each->GetSafeHwnd())) each->ShowWindow(SW_HIDE);
  if (::IsWindow(panel->GetSafeHwnd())) panel->ShowWindow(SW_SHOW);
}

BOOL CTabView::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  skin::Fill(dc->m_hDC, client, skin::ToColorRef(m_crBack));
  return TRUE;
}

void CTabView::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  for (CSamplesPanel* panel : m_panels)
    if (::IsWindow(panel->GetSafeHwnd())) panel->MoveWindow(0, 0, cx, cy);
}

void CTabView::DeletePanels() {
  for (CSamplesPanel* panel : m_panels) {
    if (::IsWindow(panel->GetSafeHwnd())) panel->DestroyWindow();
    delete panel;
  }
  m_panels.clear();
}

void CTabView::OnDestroy() {
  // WM_DESTROY reaches a parent before its children, so the panel windows still exist here; the
  // emptied list leaves the destructor nothing to delete twice.
  DeletePanels();
  CWnd::OnDestroy();
}
