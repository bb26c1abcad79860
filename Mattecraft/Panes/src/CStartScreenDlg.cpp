/*
 * Runs the modal welcome dialog. Each of the three large buttons ends it with its own START_ code
 * as DoModal's result, while the check box only flips m_nShowOnStartup and leaves the window open.
 * That member outlives the window, so a caller can set it before DoModal and read it afterwards,
 * however the dialog was closed.
 */
#include "CStartScreenDlg.h"

namespace {
const COLORREF kBack = RGB(0x5A, 0x5A, 0x5A);
enum { IDC_CONTENT = 1257, IDC_LOCAL = 1258, IDC_WEBSITE = 1259, IDC_SHOW = 1260 };
}  // namespace

BEGIN_MESSAGE_MAP(CStartScreenDlg, CDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CStartScreenDlg::CStartScreenDlg() : CDialog(IDD, nullptr) {}

CStartScreenDlg::~CStartScreenDlg() {
  if (m_hBackBrush) ::DeleteObject(m_hBackBrush);
}

void CStartScreenDlg::SetShowOnStartup(int value) {
  if (value == m_nShowOnStartup) return;
  m_nShowOnStartup = value;
  // Before the window exists only the member changes; OnInitDialog then sets the box from it.
  if (::IsWindow(m_chkShow.GetSafeHwnd())) {
    m_chkShow.SetCheck(value ? BST_CHECKED : BST_UNCHECKED);
    m_chkShow.Invalidate();
  }
}

BOOL CStartScreenDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_chkShow.SubclassDlgItem(IDC_SHOW, this);
  m_chkShow.SetCheck(m_nShowOnStartup ? BST_CHECKED : BST_UNCHECKED);
  m_btnContent.SubclassDlgItem(IDC_CONTENT, this);
  m_btnContent.SetDescription(L"Launch Download Manager\nAccess to included content and software updates");
  m_btnLocal.SubclassDlgItem(IDC_LOCAL, this);
  m_btnLocal.SetDescription(L"Access to included Tutorials and Quickstart Guide\n(Opens Help)");
  m_btnWebsite.SubclassDlgItem(IDC_WEBSITE, this);
  m_btnWebsite.SetDescription(L"Launch website support and movies\n(Opens browser)");

  CRect client, check;
  GetClientRect(&client);
  m_chkShow.GetWindowRect(&check);
  const int w = client.Width(), h = client.Height(), hc = check.Height();
  m_chkShow.SetWindowPos(nullptr, 20, h - hc - 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // Three equal buttons fill what the 20-pixel gaps and the check box leave. With h = 400 and hc =
  // 20, f is 280 / 3 = 93: the buttons start at 20, 133 and 246, the last ends at 339 and the
  // check box starts at 360.
  const int f = (h - 60 - hc - 40) / 3;
  m_btnContent.SetWindowPos(nullptr, 10, 20, w - 20, f, SWP_NOZORDER);
  m_btnLocal.SetWindowPos(nullptr, 10, f + 40, w - 20, f, SWP_NOZORDER);
  m_btnWebsite.SetWindowPos(nullptr, 10, 2 * f + 60, w - 20, f, SWP_NOZORDER);
  return TRUE;
}

BOOL CStartScreenDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case IDC_CONTENT: EndDialog(START_DOWNLOAD_CONTENT); return TRUE;
      case IDC_LOCAL: EndDialog(START_LOCAL_TUTORIALS); return TRUE;
      case IDC_WEBSITE: EndDialog(START_WEBSITE_TUTORIALS); return TRUE;
      case IDC_SHOW:
        m_nShowOnStartup = m_nShowOnStartup ? 0 : 1;
        m_chkShow.SetCheck(m_nShowOnStartup ? BST_CHECKED : BST_UNCHECKED);
        m_chkShow.Invalidate();
        return TRUE;
      default: break;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

HBRUSH CStartScreenDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (ctlColor == CTLCOLOR_DLG) {
    // Made once and kept for later paints; the destructor deletes it.
    if (!m_hBackBrush) m_hBackBrush = ::CreateSolidBrush(kBack);
    return m_hBackBrush;
  }
  return CDialog::OnCtlColor(dc, wnd, ctlColor);
}
