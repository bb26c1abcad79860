#include "AboutDlg.h"

#include "Version.h"

namespace {
const UINT kPictureFrame = 1123;
}  // namespace

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD, parent) {}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  std::string version = CVersion::GetVersionText();
  m_version.assign(version.begin(), version.end());
  return TRUE;
}

BOOL CAboutDlg::OnEraseBkgnd(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  dc->FillSolidRect(&r, RGB(0x5A, 0x5A, 0x5A));
  return TRUE;
}

void CAboutDlg::OnPaint() {
  CPaintDC dc(this);
  CWnd* frame = GetDlgItem(kPictureFrame);
  if (!frame) return;
  CRect r;
  frame->GetWindowRect(&r);
  ScreenToClient(&r);
  // The picture: the studio of the splash window, with the version and credit lines over it.
  dc.FillSolidRect(&r, RGB(0x3C, 0x3C, 0x44));
  CRect floor(r.left, r.bottom - r.Height() / 4, r.right, r.bottom);
  dc.FillSolidRect(&floor, RGB(0x10, 0xB0, 0x40));
  CFont title;
  title.CreatePointFont(240, L"Arial");
  CFont* old = dc.SelectObject(&title);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0xFF, 0xFF, 0xFF));
  CRect titleRect(r.left, r.top + 10, r.right, r.top + 70);
  dc.DrawText(L"mattecraft", -1, &titleRect, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  CFont text;
  text.CreatePointFont(120, L"Courier New");
  dc.SelectObject(&text);
  dc.TextOut(r.left + 10, r.top + 100, m_version.c_str(), static_cast<int>(m_version.size()));
  const wchar_t credit[] = L"Designed and written by the Mattecraft team";
  dc.TextOut(r.left + 10, r.top + 118, credit, static_cast<int>(wcslen(credit)));
  dc.SelectObject(old);
}
