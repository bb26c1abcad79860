// The slanted two-line button of the start screen: a caption and a description, with no pressed look.
#pragma once

#include <SkinControls/CSimpleButton.h>

class CStartButton : public CSimpleButton {
 public:
  CStartButton();
  ~CStartButton() override;
  void SetDescription(const CString& description);
  const CString& GetDescription() const { return m_strDescription; }
  void Paint(Gdiplus::Graphics& g, BOOL enabled, BOOL hot, BOOL pressed) override;
  BOOL HasPressedLook() override { return FALSE; }

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  CString m_strDescription;
  Gdiplus::Font* m_pDescriptionFont;
};
