/*
 * Gives a static control its own text and background colours and a softer sunken border. The
 * parent's colour request is reflected back to CtlColor, which answers with the stored colours and
 * a brush that the control owns and keeps in step with the background colour.
 */
#include <SkinControls/CCustomStatic.h>
#include <SkinControls/SkinPaint.h>

BEGIN_MESSAGE_MAP(CCustomStatic, CStatic)
  ON_WM_CTLCOLOR_REFLECT()
  ON_WM_NCPAINT()
END_MESSAGE_MAP()

CCustomStatic::CCustomStatic()
    : m_crText(::GetSysColor(COLOR_INACTIVEBORDER)),
      m_crBack(::GetSysColor(COLOR_INACTIVEBORDER)),
      m_hBrush(::CreateSolidBrush(::GetSysColor(COLOR_INACTIVEBORDER))) {}

CCustomStatic::~CCustomStatic() { ::DeleteObject(m_hBrush); }

void CCustomStatic::SetTextColor(COLORREF colour) {
  m_crText = colour;
  // Colours may be set before the window exists; they are then just stored for the first paint.
  if (::IsWindow(m_hWnd)) Invalidate();
}

void CCustomStatic::SetBackColor(COLORREF colour) {
  m_crBack = colour;
  ::DeleteObject(m_hBrush);
  m_hBrush = ::CreateSolidBrush(colour);
  if (::IsWindow(m_hWnd)) Invalidate();
}

HBRUSH CCustomStatic::CtlColor(CDC* dc, UINT) {
  dc->SetBkColor(m_crBack);
  dc->SetTextColor(m_crText);
  dc->SetBkMode(TRANSPARENT);
  // The brush stays the control's property; SetBackColor and the destructor delete it.
  return m_hBrush;
}

void CCustomStatic::OnNcPaint() {
  if (!(GetStyle() & SS_SUNKEN)) return;
  CWindowDC dc(this);
  CRect r;
  GetWindowRect(&r);
  // A window DC has its origin at the window's corner, so a screen rectangle (100, 50)-(180, 70)
  // becomes (0, 0)-(80, 20).
  r.OffsetRect(-r.left, -r.top);
  skin::Draw3d(dc.m_hDC, r, RGB(0x2E, 0x2E, 0x2E), RGB(0x6D, 0x6D, 0x6D));
  r.DeflateRect(1, 1);
  skin::Draw3d(dc.m_hDC, r, RGB(0x5A, 0x5A, 0x5A), RGB(0x64, 0x64, 0x64));
}
