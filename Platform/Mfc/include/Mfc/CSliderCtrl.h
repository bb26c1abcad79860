// A track bar ("msctls_trackbar32").
#pragma once

#include <Mfc/CWnd.h>

// Wraps the Win32 track bar by turning each call into a TBM_ message. Range, position and step
// sizes are held by the control, so the window must exist before they are set or read.
class CSliderCtrl : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(TRACKBAR_CLASSW, nullptr, style, rect, parent, id);
  }
  int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
  int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
  void GetRange(int& min, int& max) const { min = GetRangeMin(), max = GetRangeMax(); }
  // The redraw flag goes in wParam and the limit in lParam, which leaves the limit a full int.
  void SetRangeMin(int min, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMIN, static_cast<WPARAM>(redraw), min); }
  void SetRangeMax(int max, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(redraw), max); }
  void SetRange(int min, int max, BOOL redraw = FALSE) {
    // The first limit is set without repainting, so the control is drawn at most once, after both
    // limits are in place.
    SetRangeMin(min, FALSE);
    SetRangeMax(max, redraw);
  }
  int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
  // TRUE makes the control repaint with the thumb at the new position.
  void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
  void SetTicFreq(int frequency) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(frequency)); }
  int GetPageSize() const { return static_cast<int>(SendMessage(TBM_GETPAGESIZE)); }
  // Returns the previous page size; SetLineSize does the same for the line size.
  int SetPageSize(int size) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size)); }
  int GetLineSize() const { return static_cast<int>(SendMessage(TBM_GETLINESIZE)); }
  int SetLineSize(int size) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, size)); }
  // The control writes the rectangle straight into the caller's structure, so rect must be valid.
  void GetThumbRect(LPRECT rect) const { SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(rect)); }
  void GetChannelRect(LPRECT rect) const { SendMessage(TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(rect)); }
};
