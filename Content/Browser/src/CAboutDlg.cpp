/*
 * Keeps the label in step with the dialog: the three change hooks pass the font and the colours on
 * to it. OnInitDialog calls them once the label has its window, so values set before DoModal reach
 * it too.
 */
#include "CAboutDlg.h"

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD, parent), CBaseControl<CDialog>(0xFF5A5A5A, 0xFFFFFFFF) {}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_lblText.SubclassDlgItem(1010, this);
  m_btnOK.SubclassDlgItem(IDOK, this);
  OnFontChanged();
  OnForeColorChanged();
  OnBackColorChanged();
  return TRUE;
}

BOOL CAboutDlg::OnFontChanged() {
  if (m_pFont) m_lblText.CBaseControl<CStatic>::SetFont(*m_pFont);
  return FALSE;
}

BOOL CAboutDlg::OnForeColorChanged() {
  m_lblText.SetForeColor(m_crText);
  return FALSE;
}

BOOL CAboutDlg::OnBackColorChanged() {
  m_lblText.SetBackColor(m_crBack);
  return FALSE;
}

// TRUE tells Windows that the background is done.
BOOL CAboutDlg::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  HBRUSH brush = ::CreateSolidBrush(skin::ToColorRef(m_crBack));
  ::FillRect(dc->m_hDC, &client, brush);
  ::DeleteObject(brush);
  return TRUE;
}
