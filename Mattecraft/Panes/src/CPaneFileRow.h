// The file row of a pane: a read-only edit with the name, a browse button and a clear button that is
// enabled only while a name shows.
#pragma once

#include <SkinControls/CCustomButton.h>
#include <SkinControls/CMCEdit.h>

class CPaneFileRow {
 public:
  enum { IDI_BROWSE = 132, IDI_CLEAR = 135 };
  void Attach(CWnd* pane, UINT editId, UINT browseId, UINT clearId);
  void Show(const CString& name);
  // Browse follows enable; clear only while a name shows.
  void Enable(BOOL enable);
  // The edit's colours, for the pane's WM_CTLCOLOR; null for other controls.
  HBRUSH CtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);

  CMCEdit m_edFile;
  CCustomButton m_btnBrowse;
  CCustomButton m_btnClear;
};
