// The in and out point strip of a video source: a dark bar whose selected stretch between two handles is
// a grey gradient. Every handle move is reported to the owner (1316). Times are 64-bit counts of 100 ns.
#pragma once

#include <SkinControls/CBaseControl.h>
#include <SkinControls/CTrimSlider.h>

class CTrimControl : public TBaseControl<CStatic> {
 public:
  enum : DWORD { kShowFrames = 1 };
  void SetDuration(__int64 duration);
  void SetTrimIn(__int64 pos);
  void SetTrimOut(__int64 pos);
  void SetFlags(DWORD flags);
  void UpdateSliderText(CTrimSlider* slider, __int64 pos);
  __int64 GetDuration() const { return m_llDuration; }
  __int64 GetTrimIn() const { return m_llTrimIn; }
  __int64 GetTrimOut() const { return m_llTrimOut; }

  // Conversions over the client width; -1 for no place.
  int TimeToX(__int64 time) const;
  __int64 XToTime(int x) const;
  // Moves a handle's point to time and its centre to x, unless the points refuse.
  void MoveSlider(__int64 time, int x, CTrimSlider* slider);
  // A drag step of a handle to a cursor position (screen coordinates).
  void DragSlider(CTrimSlider* slider, POINT cursor);

  CTrimSlider m_inSlider;
  CTrimSlider m_outSlider;
  __int64 m_llFrameDuration = 0;

 protected:
  void PreSubclassWindow() override;
  void DrawItem(LPDRAWITEMSTRUCT item) override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnEnable(BOOL enable);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  void Reposition(CTrimSlider& slider, __int64 time) { MoveSlider(time, TimeToX(time), &slider); }

  __int64 m_llDuration = 0;
  __int64 m_llTrimIn = 0;
  __int64 m_llTrimOut = 0;
  DWORD m_dwFlags = 0;
};
