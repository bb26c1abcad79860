/*
 * Draws a combo box in the skin's colours and keeps the text of its items as char copies on the
 * heap. AddItem hangs a copy on the item as its item data, ItemText reads it back for DrawItem and
 * OnPaint, and DeleteItem frees it. AddItem and DeleteItem lower m_bItemsReady while they work, so
 * a paint in between does not follow an item pointer that is not in place.
 */
#include <SkinControls/CMCComboBox.h>
#include <SkinControls/SkinPaint.h>

#include <cstring>

BEGIN_MESSAGE_MAP(CMCComboBox, CSkinComboBox)
  ON_WM_CTLCOLOR_REFLECT()
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {
constexpr UINT kSkinId = 182;
}  // namespace

CMCComboBox::CMCComboBox() : m_hBrush(::CreateSolidBrush(RGB(0x69, 0x69, 0x69))) {}

CMCComboBox::~CMCComboBox() { ::DeleteObject(m_hBrush); }

void CMCComboBox::PreSubclassWindow() {
  CSkinComboBox::PreSubclassWindow();
  m_crText = RGB(0, 0, 0);
  m_crBack = RGB(0x69, 0x69, 0x69);
  ::DeleteObject(m_hBrush);
  // The brush must match m_crBack, because CtlColor hands out both together. The one made in the
  // constructor is deleted first.
  m_hBrush = ::CreateSolidBrush(m_crBack);
  Invalidate(TRUE);
  if (!m_hSkin) m_hSkin = skin::LoadSkinBitmap(kSkinId);
  m_bItemsReady = TRUE;
}

// A null text is stored as an empty string. On success the item owns the copy and the index is
// returned; on failure the negative code from AddString is returned and the copy is freed here.
int CMCComboBox::AddItem(const char* text) {
  m_bItemsReady = FALSE;
  const size_t length = text ? std::strlen(text) : 0;
  char* copy = new char[length + 1];
  if (length) std::memcpy(copy, text, length);
  copy[length] = 0;
  const CString wide{CStringA(copy)};
  const int index = AddString(wide);
  if (index >= 0) SetItemData(index, reinterpret_cast<DWORD_PTR>(copy));
  else delete[] copy;
  m_bItemsReady = TRUE;
  return index;
}

// The pointer returned is the item's own copy, so it is valid until DeleteItem runs for that item.
// Callers must not free it.
const char* CMCComboBox::ItemText(int index) const {
  const DWORD_PTR data = GetItemData(index);
  return data == static_cast<DWORD_PTR>(CB_ERR) ? nullptr : reinterpret_cast<const char*>(data);
}

HBRUSH CMCComboBox::CtlColor(CDC* dc, UINT) {
  dc->SetTextColor(m_crText);
  dc->SetBkColor(m_crBack);
  // The control keeps ownership of the brush; the system paints with it after this returns, so it
  // has to outlive the call.
  return m_hBrush;
}

BOOL CMCComboBox::OnEraseBkgnd(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  skin::Fill(dc->m_hDC, r, m_crBack);
  return TRUE;
}

void CMCComboBox::MeasureItem(LPMEASUREITEMSTRUCT item) {
  // An item number of -1 means the selection field and not a list item; its height is left as it
  // was.
  if (static_cast<int>(item->itemID) == -1) return;
  CClientDC dc(this);
  HGDIOBJ old = nullptr;
  if (CFont* font = GetFont(); font && font->GetSafeHandle()) old = ::SelectObject(dc.m_hDC, font->GetSafeHandle());
  const char* text = reinterpret_cast<const char*>(item->itemData);
  // A blank stands in for a missing text so that the measured row still gets the height of the
  // font.
  const CString wide = text ? CString(CStringA(text)) : CString(L" ");
  SIZE size{};
  ::GetTextExtentPoint32W(dc.m_hDC, wide.GetString(), std::max(1, wide.GetLength()), &size);
  if (old) ::SelectObject(dc.m_hDC, old);
  item->itemHeight = static_cast<UINT>(size.cy);
}

void CMCComboBox::DrawItem(LPDRAWITEMSTRUCT item) {
  if (static_cast<int>(item->itemID) < 0) return;
  // The highlight is tied to the open list. With the list closed, a selected item is drawn in the
  // normal colours.
  const bool highlighted = GetDroppedState() && (item->itemState & ODS_SELECTED);
  const COLORREF back = highlighted ? ::GetSysColor(COLOR_HIGHLIGHT) : m_crBack;
  skin::Fill(item->hDC, item->rcItem, back);
  const char* text = ItemText(static_cast<int>(item->itemID));
  if (!text) return;
  const CString wide{CStringA(text)};
  RECT r = item->rcItem;
  r.left += 3;
  ::SetBkMode(item->hDC, TRANSPARENT);
  ::SetTextColor(item->hDC, highlighted ? ::GetSysColor(COLOR_HIGHLIGHTTEXT) : m_crText);
  ::DrawTextW(item->hDC, wide.GetString(), wide.GetLength(), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void CMCComboBox::DeleteItem(LPDELETEITEMSTRUCT item) {
  m_bItemsReady = FALSE;
  delete[] reinterpret_cast<char*>(item->itemData);
  if (::IsWindow(m_hWnd)) SetItemData(static_cast<int>(item->itemID), 0);
  m_bItemsReady = TRUE;
}

void CMCComboBox::OnPaint() {
  CPaintDC paint(this);
  HDC dc = paint.m_hDC;
  CRect r;
  GetClientRect(&r);
  const int selected = GetCurSel();
  // Without a selection, or while the items are being changed, the frame and the arrow are still
  // drawn and the text is left out.
  const char* text = m_bItemsReady && selected >= 0 ? ItemText(selected) : nullptr;
  skin::Fill(dc, r, m_crBack);
  skin::Frame(dc, r, RGB(0, 0, 0));
  skin::Draw3d(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, RGB(0xB2, 0xB2, 0xB2), RGB(0x51, 0x51, 0x51));
  const RECT button{r.right - 16, r.top + 1, r.right - 1, r.bottom - 1};
  skin::Fill(dc, button, m_crBack);
  skin::Triangle(dc, button, 8, 4, false, RGB(0, 0, 0));
  if (!text) return;
  CFont copy;
  HGDIOBJ old = nullptr;
  if (CFont* font = GetFont(); font && font->GetSafeHandle()) {
    LOGFONTW logFont{};
    ::GetObjectW(font->GetSafeHandle(), sizeof(logFont), &logFont);
    copy.CreateFontIndirect(&logFont);
    old = ::SelectObject(dc, copy.GetSafeHandle());
  }
  const CString wide{CStringA(text)};
  // The text ends 3 pixels before the arrow button: in a client 100 wide it runs from 6 to 81, and
  // the button starts at 84.
  RECT field{r.left + 6, r.top + 3, r.right - 19, r.bottom - 3};
  ::SetBkMode(dc, TRANSPARENT);
  ::DrawTextW(dc, wide.GetString(), wide.GetLength(), &field, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  // The copied font must leave the device context before its destructor deletes it at the end of
  // this method.
  if (old) ::SelectObject(dc, old);
}
