// Border of the skinned buttons: a frame in the border colour, or a 3D rectangle against the
// control's background colour. T is the control class that derives from this mix-in.
#pragma once

#include <SkinControls/CBaseControl.h>

template <class T>
class CBorderSupport {
 public:
  virtual ~CBorderSupport() = default;
  virtual BOOL OnBorderChanged() { return FALSE; }
  virtual void DrawBorder(CDC* dc) {
    T* self = static_cast<T*>(this);
    if (m_nBorderWidth <= 0 || m_crBorder == self->m_crBack) return;
    CRect r;
    self->GetClientRect(&r);
    if (m_b3DBorder) {
      dc->Draw3dRect(&r, skin::ToColorRef(m_crBorder), skin::ToColorRef(self->m_crBack));
      return;
    }
    r.DeflateRect(m_nBorderWidth, m_nBorderWidth);
    CBrush brush(skin::ToColorRef(m_crBorder));
    dc->FrameRect(&r, &brush);
  }
  virtual void DrawBorder(HDC dc) {
    CDC wrapper;
    wrapper.Attach(dc);
    DrawBorder(&wrapper);
    wrapper.Detach();
  }
  // Borrows the graphics' device context, draws with GDI and gives it back.
  virtual void DrawBorder(Gdiplus::Graphics& graphics) {
    HDC dc = graphics.GetHDC();
    if (!dc) return;
    DrawBorder(dc);
    graphics.ReleaseHDC(dc);
  }

  void SetBorder(Gdiplus::ARGB colour, int width, BOOL threeD = FALSE) {
    m_crBorder = colour;
    m_nBorderWidth = width;
    m_b3DBorder = threeD;
    T* self = static_cast<T*>(this);
    if (!OnBorderChanged() && ::IsWindow(self->GetSafeHwnd())) self->Invalidate(FALSE);
  }

  Gdiplus::ARGB m_crBorder = 0xFF000000;
  int m_nBorderWidth = 0;
  BOOL m_b3DBorder = FALSE;
};
