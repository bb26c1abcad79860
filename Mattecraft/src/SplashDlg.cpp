/*
 * Centres a window of fixed size on the screen and paints its whole client area with the shared
 * studio picture and the version line.
 */
#include "SplashDlg.h"

#include "Resource.h"
#include "StudioPicture.h"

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

// Reports the background as erased without painting it, which avoids a flash of the default colour
// before OnPaint covers the area.
BOOL CSplashDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CSplashDlg::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  DrawStudioPicture(dc, r, 360, 90, VersionLine() + L"\nVirtual sets", CPoint(25, 151), 110);
}
