/*
 * Draws an owner-drawn grey button with a small icon at its upper left and no caption. AddIcon
 * collects icons in an image list that the button owns, and DrawItem paints the first of them over
 * the face and under the bevel.
 */
#include <SkinControls/CCustomButton.h>
#include <SkinControls/SkinPaint.h>

CCustomButton::~CCustomButton() { delete m_pImages; }

void CCustomButton::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

void CCustomButton::AddIcon(UINT iconId) {
  HICON icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(iconId));
  // An icon that fails to load leaves the list as it was, possibly still null.
  if (!icon) return;
  if (!m_pImages) {
    m_pImages = new CImageList;
    // Starts with room for three 16 x 16 images and grows by three.
    m_pImages->Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 3);
  }
  m_pImages->Add(icon);
}

void CCustomButton::DrawItem(LPDRAWITEMSTRUCT item) {
  CClientDC dc(this);
  CRect r;
  GetClientRect(&r);
  const bool enabled = IsWindowEnabled(), pressed = (item->itemState & ODS_SELECTED) != 0;
  skin::Fill(dc.m_hDC, r, enabled ? RGB(0x6E, 0x6E, 0x6E) : RGB(0x46, 0x46, 0x46));
  // Index 0 is the one image drawn; icons added later do not show.
  if (m_pImages && m_pImages->GetImageCount() > 0) m_pImages->Draw(&dc, 0, CPoint(4, 2), ILD_TRANSPARENT);
  skin::Draw3d(dc.m_hDC, r, pressed || !enabled ? RGB(0x50, 0x50, 0x50) : RGB(0x82, 0x82, 0x82), RGB(0x82, 0x82, 0x82));
  skin::Draw3d(dc.m_hDC, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, RGB(0x97, 0x97, 0x97),
               RGB(0x35, 0x35, 0x35));
}
