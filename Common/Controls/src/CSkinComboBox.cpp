/*
 * Replaces the scroll bar of a combo box's drop-down list with a skinned one when the list is too
 * long to show whole, and resizes and places the list under the box. Both handlers return FALSE so
 * that the parent window gets the notifications too.
 */
#include <SkinControls/CSkinComboBox.h>
#include <SkinControls/CSkinScrollWnd.h>

BEGIN_MESSAGE_MAP(CSkinComboBox, CComboBox)
  ON_CONTROL_REFLECT_EX(CBN_DROPDOWN, &CSkinComboBox::OnDropDown)
  ON_CONTROL_REFLECT_EX(CBN_CLOSEUP, &CSkinComboBox::OnCloseUp)
END_MESSAGE_MAP()

CSkinComboBox::~CSkinComboBox() {
  if (m_hSkin) ::DeleteObject(m_hSkin);
}

HWND CSkinComboBox::ListHolder() const {
  if (!m_hList) return nullptr;
  // Once skinned, the list lies inside a frame window, so the outermost window is the one to move
  // or hide.
  HWND root = ::GetAncestor(m_hList, GA_ROOT);
  return root ? root : m_hList;
}

BOOL CSkinComboBox::OnDropDown() {
  const int count = GetCount();
  if (count <= 0) return FALSE;
  if (!m_hList) {
    COMBOBOXINFO info{sizeof(info)};
    if (::GetComboBoxInfo(m_hWnd, &info)) m_hList = info.hwndList;
    if (!m_hList) return FALSE;
  }
  const int item = std::max(1, GetItemHeight(0));
  CRect dropped, combo;
  GetDroppedControlRect(&dropped);
  GetWindowRect(&combo);
  int height;
  if (item * count < dropped.Height() - 2) {
    if (m_bListSkinned) {
      CSkinScrollWnd::Unskin(m_hList);
      m_bListSkinned = FALSE;
    }
    height = item * count;
  } else {
    if (!m_bListSkinned) m_bListSkinned = CSkinScrollWnd::Skin(m_hList, m_hSkin) != nullptr;
    // With 16 pixel items and a 200 pixel drop-down this gives 16 * 12 - 14 = 178.
    height = item * (dropped.Height() / item) - 14;
  }
  ::SetWindowPos(ListHolder(), HWND_TOPMOST, combo.left, combo.bottom, dropped.Width(), height,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
  return FALSE;
}

BOOL CSkinComboBox::OnCloseUp() {
  if (m_hList) ::ShowWindow(ListHolder(), SW_HIDE);
  return FALSE;
}
