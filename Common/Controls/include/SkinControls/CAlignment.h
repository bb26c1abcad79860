// Text placement of the simple buttons: horizontal and vertical alignment (GDI+ string alignments)
// with margins.
#pragma once

#include <GdiPlus/GdiPlus.h>
#include <User/WinUser.h>

struct CAlignment {
  Gdiplus::StringAlignment m_nTextAlign = Gdiplus::StringAlignmentCenter;
  int m_nTextMargin = 0;
};

// T is the control class itself, which must derive from this template and offer GetSafeHwnd and
// Invalidate.
template <class T>
class CTextAlignment : public CAlignment {
 public:
  virtual ~CTextAlignment() = default;
  // TRUE means the control redraws itself, and Changed then leaves the window alone.
  virtual BOOL OnAlignmentChanged() { return FALSE; }
  void SetTextAlign(Gdiplus::StringAlignment align, int margin) {
    m_nTextAlign = align;
    m_nTextMargin = margin;
    Changed();
  }

 protected:
  void Changed() {
    T* self = static_cast<T*>(this);
    // The hook runs even before a window exists; only the redraw needs one.
    if (!OnAlignmentChanged() && ::IsWindow(self->GetSafeHwnd())) self->Invalidate(FALSE);
  }
};

template <class T>
class CLineAlignment : public CTextAlignment<T> {
 public:
  void SetLineAlign(Gdiplus::StringAlignment align, int margin) {
    m_nLineAlign = align;
    m_nLineMargin = margin;
    // The this-> is required because the base class depends on T.
    this->Changed();
  }
  Gdiplus::StringAlignment m_nLineAlign = Gdiplus::StringAlignmentCenter;
  int m_nLineMargin = 0;
};
