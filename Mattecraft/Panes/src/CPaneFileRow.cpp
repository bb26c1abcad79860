/*
 * Subclasses a pane's file edit and its two buttons, then keeps the clear button in step with the
 * edit's text; Attach must come first, since Show and Enable do nothing without the edit's window.
 */
#include "CPaneFileRow.h"

void CPaneFileRow::Attach(CWnd* pane, UINT editId, UINT browseId, UINT clearId) {
  m_edFile.SubclassDlgItem(editId, pane);
  m_btnBrowse.SubclassDlgItem(browseId, pane);
  m_btnClear.SubclassDlgItem(clearId, pane);
  m_btnBrowse.AddIcon(IDI_BROWSE);
  m_btnClear.AddIcon(IDI_CLEAR);
  m_btnClear.EnableWindow(FALSE);
}

void CPaneFileRow::Show(const CString& name) {
  if (!::IsWindow(m_edFile.m_hWnd)) return;
  m_edFile.SetWindowText(name);
  m_btnClear.EnableWindow(!name.IsEmpty());
}

void CPaneFileRow::Enable(BOOL enable) {
  if (!::IsWindow(m_edFile.m_hWnd)) return;
  m_btnBrowse.EnableWindow(enable);
  // The edit's own text decides, so enabling an empty row leaves clear disabled.
  m_btnClear.EnableWindow(enable && m_edFile.GetWindowTextLength() > 0);
}

HBRUSH CPaneFileRow::CtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (!wnd || wnd->m_hWnd != m_edFile.m_hWnd) return nullptr;
  return m_edFile.CtlColor(dc, ctlColor);
}
