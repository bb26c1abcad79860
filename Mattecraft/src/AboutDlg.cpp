/*
 * Paints the about box: a grey ground, then the studio picture in its frame control, captioned
 * with a version line fetched once as the dialog opens.
 */
#include "AboutDlg.h"

#include "StudioPicture.h"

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
  m_version = VersionLine();
  return TRUE;
}

BOOL CAboutDlg::OnEraseBkgnd(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  dc->FillSolidRect(&r, RGB(0x5A, 0x5A, 0x5A));
  return TRUE;
}

void CAboutDlg::OnPaint() {
  // Built before the early return because its BeginPaint clears the update region; otherwise
  // WM_PAINT would keep coming.
  CPaintDC dc(this);
  CWnd* frame = GetDlgItem(kPictureFrame);
  if (!frame) return;
  CRect r;
  frame->GetWindowRect(&r);
  ScreenToClient(&r);
  DrawStudioPicture(dc, r, 240, r.Height() / 4, m_version + L"\nDesigned and written by the Mattecraft team",
                    CPoint(10, 100), 120);
}
