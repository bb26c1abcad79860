// The part of the skinned combo box that manages its drop-down list: placing it at each drop-down, and
// giving it the kit's skinned scroll bars while its items do not fit.
#pragma once

#include <Mfc/AfxWin.h>

class CSkinComboBox : public CComboBox {
 public:
  ~CSkinComboBox() override;
  BOOL IsListSkinned() const { return m_bListSkinned; }
  HWND GetListWindow() const { return m_hList; }
  // The top-level window holding the list: the kit's frame while skinned, else the list.
  HWND ListHolder() const;

  BOOL m_bListSkinned = FALSE;
  HWND m_hList = nullptr;
  HBITMAP m_hSkin = nullptr;

 protected:
  afx_msg BOOL OnDropDown();
  afx_msg BOOL OnCloseUp();
  DECLARE_MESSAGE_MAP()
};
