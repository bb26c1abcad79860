// A small flat button showing a 16 x 16 icon.
#pragma once

#include <Mfc/AfxCmn.h>

class CCustomButton : public CButton {
 public:
  ~CCustomButton() override;
  // Appends an icon of the program's resources, creating the image list on first use.
  void AddIcon(UINT iconId);
  CImageList* Images() { return m_pImages; }

 protected:
  void PreSubclassWindow() override;
  void DrawItem(LPDRAWITEMSTRUCT item) override;

 private:
  CImageList* m_pImages = nullptr;
};
