// A button with a caption on a coloured face, with colour pairs for the hot and pressed states.
#pragma once

#include <SkinControls/CAlignment.h>
#include <SkinControls/CButtonBase.h>

class CSimpleButton : public CButtonBase, public CLineAlignment<CSimpleButton> {
 public:
  CSimpleButton(Gdiplus::ARGB back = 0xFF000000, Gdiplus::ARGB text = 0xFFFFFFFF) : CButtonBase(back, text) {}
  void Paint(Gdiplus::Graphics& g, BOOL enabled, BOOL hot, BOOL pressed) override;
  BOOL HasHotLook() override;
  BOOL HasPressedLook() override;
  BOOL HasDisabledLook() override;
  void SetHotColors(Gdiplus::ARGB back, Gdiplus::ARGB text, BOOL enabled = TRUE);
  void SetPressedColors(Gdiplus::ARGB back, Gdiplus::ARGB text, BOOL enabled = TRUE);
  void SetDisabledColors(Gdiplus::ARGB back, Gdiplus::ARGB text);

  Gdiplus::ARGB m_crHotBack = 0xFF0000FF;
  Gdiplus::ARGB m_crHotText = 0xFFFFFFFF;
  BOOL m_bHotColors = TRUE;
  Gdiplus::ARGB m_crPressedBack = 0xFFFF0000;
  Gdiplus::ARGB m_crPressedText = 0xFFFFFFFF;
  BOOL m_bPressedColors = TRUE;

 protected:
  // The face and text colours of a state.
  void Colors(BOOL enabled, BOOL hot, BOOL pressed, Gdiplus::ARGB* back, Gdiplus::ARGB* text) const;
  // Fills the client area with the state's face colour; answers the state's text colour.
  Gdiplus::ARGB FillFace(Gdiplus::Graphics& g, BOOL enabled, BOOL hot, BOOL pressed);
  // The caption in a box with the alignments and the control's font.
  void DrawCaption(Gdiplus::Graphics& g, const CString& caption, const Gdiplus::Font* font, Gdiplus::ARGB colour,
                   const Gdiplus::RectF& box) const;
  Gdiplus::RectF TextBox() const;
  void Repaint();
};
