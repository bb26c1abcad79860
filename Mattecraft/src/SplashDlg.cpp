#include "SplashDlg.h"

#include "Resource.h"
#include "Version.h"

namespace {
const int kWidth = 600;
const int kHeight = 320;
}  // namespace

BEGIN_MESSAGE_MAP(CSplashDlg, CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CSplashDlg::CSplashDlg() : CDialog(IDD_SPLASH) {}

BOOL CSplashDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The picture is 600 x 320 pixels whatever the dialog units make of the template.
  int x = (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
  SetWindowPos(nullptr, x, y, kWidth, kHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

BOOL CSplashDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CSplashDlg::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  // A green-screen studio: dark grey walls over a key-green floor band.
  dc.FillSolidRect(&r, RGB(0x5A, 0x5A, 0x5A));
  for (int i = 0; i < 40; ++i) {
    int c = 0x3C + i;
    CRect band(r.left, r.top + i * 4, r.right, r.top + i * 4 + 4);
    dc.FillSolidRect(&band, RGB(c, c, c + 8));
  }
  CRect floor(r.left, r.bottom - 90, r.right, r.bottom);
  dc.FillSolidRect(&floor, RGB(0x10, 0xB0, 0x40));
  CFont title;
  title.CreatePointFont(360, L"Arial");
  CFont* old = dc.SelectObject(&title);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0xFF, 0xFF, 0xFF));
  CRect text(r.left, r.top + 70, r.right, r.top + 150);
  dc.DrawText(L"mattecraft", -1, &text, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  CFont small;
  small.CreatePointFont(100, L"Arial");
  dc.SelectObject(&small);
  CRect line(r.left, r.top + 150, r.right, r.top + 180);
  dc.DrawText(L"Virtual sets", -1, &line, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  CFont versionFont;
  versionFont.CreatePointFont(110, L"Courier New");
  dc.SelectObject(&versionFont);
  std::string version8 = CVersion::GetVersionText();
  std::wstring wide(version8.begin(), version8.end());
  dc.TextOut(25, 151 + 40, wide.c_str(), static_cast<int>(wide.size()));
  dc.SelectObject(old);
}
