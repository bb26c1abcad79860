/*
 * Gives the button a slanted outline and a second, smaller line of text under its caption. OnSize
 * cuts the window to the shape and sets the text margin from the height; Paint then fills that
 * shape and splits the text box between caption and description.
 */
#include <SkinControls/CStartButton.h>

BEGIN_MESSAGE_MAP(CStartButton, CSimpleButton)
  ON_WM_SIZE()
END_MESSAGE_MAP()

CStartButton::CStartButton()
    : CSimpleButton(0xFF3B3B3B), m_pDescriptionFont(skin::MakeFont(L"Arial", 8.0f, Gdiplus::FontStyleRegular)) {
  m_crBackDisabled = 0xFF3B3B3B;
  m_crHotBack = 0xFF7B7B7B;
  m_bHotColors = TRUE;
  m_nTextAlign = Gdiplus::StringAlignmentNear;
  m_nLineAlign = Gdiplus::StringAlignmentNear;
  SetFontName(L"Arial Black");
  SetFontSize(11.5f);
}

CStartButton::~CStartButton() { delete m_pDescriptionFont; }

void CStartButton::SetDescription(const CString& description) {
  m_strDescription = description;
  if (::IsWindow(m_hWnd)) Invalidate(FALSE);
}

void CStartButton::OnSize(UINT type, int cx, int cy) {
  CSimpleButton::OnSize(type, cx, cy);
  CRect r;
  GetClientRect(&r);
  const int h = r.Height();
  // At 200 by 40 the corners are (0,0), (160,0), (200,40) and (40,40).
  const POINT corners[4] = {{r.left, r.top}, {r.right - h, r.top}, {r.right, r.bottom}, {r.left + h, r.bottom}};
  // The system owns the region after this call, so it is not deleted here.
  SetWindowRgn(::CreatePolygonRgn(corners, 4, WINDING), TRUE);
  m_nTextMargin = h - 5;
}

void CStartButton::Paint(Gdiplus::Graphics& g, BOOL enabled, BOOL hot, BOOL pressed) {
  HRGN region = ::CreateRectRgn(0, 0, 0, 0);
  if (GetWindowRgn(region) != ERROR) g.SetClip(region);
  ::DeleteObject(region);
  const Gdiplus::ARGB text = FillFace(g, enabled, hot, pressed);
  Gdiplus::RectF box = TextBox();
  // Half the height, rounded to whole pixels: 31 becomes 16.
  box.Height = static_cast<Gdiplus::REAL>(static_cast<int>(box.Height + 1) / 2);
  DrawCaption(g, Caption(), m_pFont, text, box);
  if (!m_strDescription.IsEmpty()) {
    Gdiplus::RectF below = box;
    // The lower line starts further right to follow the slanted left edge.
    below.X += static_cast<Gdiplus::REAL>(m_nTextMargin / 2);
    below.Y = box.Y + box.Height - 4;
    DrawCaption(g, m_strDescription, m_pDescriptionFont, text, below);
  }
  DrawBorder(g);
}
