// A one-column list whose items carry a circular check mark in their item data (1 ticked, 0 not), with
// the kit's skinned scroll bars. Toggling an item reports 1280 to the owner.
#pragma once

#include <Mfc/AfxCmn.h>
#include <SkinControls/CBaseControl.h>

class CMCListView : public CListCtrl, public CBaseControl<CListCtrl> {
 public:
  CMCListView();
  ~CMCListView() override;
  // Once: loads the skin, skins the scroll bars and inserts the column.
  void Init();
  int AddItem(CString text, LPARAM lParam);
  int GetSelectedItem() const;
  void SetItemCheck(int item, BOOL check);
  // Without an owner: the parent, which for a skinned list is the parent of the kit's frame.
  LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  void PreSubclassWindow() override;
  void DrawItem(LPDRAWITEMSTRUCT item) override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg BOOL OnDoubleClick(NMHDR* header, LRESULT* result);
  afx_msg BOOL OnItemChanged(NMHDR* header, LRESULT* result);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  DECLARE_MESSAGE_MAP()

 private:
  void Toggle(int item);
  // Turns a thumb position into one LVM_SCROLL; FALSE for other codes.
  BOOL ThumbScroll(int bar, UINT code, UINT pos);
  HBITMAP m_hSkin = nullptr;
};
