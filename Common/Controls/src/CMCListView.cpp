/*
 * Shows a single-column list whose rows carry a round check mark at the right, inside a skinned
 * scroll frame. The item data holds the check state: AddItem seeds it, Space, Enter or a double
 * click flips it through Toggle, and DrawItem shows it as a dot. Init puts the list into the
 * frame, which then stands between the list and its former parent, so Send and OnItemChanged route
 * messages around it.
 */
#include <SkinControls/CMCListView.h>
#include <SkinControls/CSkinScrollWnd.h>
#include <SkinControls/OwnerMessages.h>
#include <SkinControls/SkinPaint.h>

BEGIN_MESSAGE_MAP(CMCListView, CListCtrl)
  ON_WM_ERASEBKGND()
  ON_WM_KEYDOWN()
  ON_NOTIFY_REFLECT_EX(NM_DBLCLK, &CMCListView::OnDoubleClick)
  ON_NOTIFY_REFLECT_EX(LVN_ITEMCHANGED, &CMCListView::OnItemChanged)
  ON_WM_VSCROLL()
  ON_WM_HSCROLL()
END_MESSAGE_MAP()

namespace {
constexpr UINT kSkinId = 182;
}  // namespace

CMCListView::CMCListView() : CBaseControl<CListCtrl>(0xFF5A5A5A, 0xFFFFFFFF) {}

CMCListView::~CMCListView() {
  // The frame comes off before the bitmap that was handed to it is deleted.
  if (::IsWindow(m_hWnd)) CSkinScrollWnd::Unskin(m_hWnd);
  if (m_hSkin) ::DeleteObject(m_hSkin);
}

void CMCListView::PreSubclassWindow() {
  CListCtrl::PreSubclassWindow();
  ModifyStyle(0, LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_NOCOLUMNHEADER);
  SetExtendedStyle(LVS_EX_FULLROWSELECT);
}

void CMCListView::Init() {
  // The bitmap also marks that the set-up is done, so a repeated call adds no second frame or
  // column. The window must exist by now.
  if (m_hSkin) return;
  m_hSkin = skin::LoadSkinBitmap(kSkinId);
  CRect r;
  GetWindowRect(&r);
  SkinWndScroll(this, m_hSkin);
  InsertColumn(0, L"", LVCFMT_LEFT, r.Width() - 20, 0);
}

// With no owner set, the direct parent would be the scroll frame, so the message goes to the
// frame's parent. If there is none, the result is 0.
LRESULT CMCListView::Send(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!m_hOwner) {
    if (CSkinScrollWnd* frame = CSkinScrollWnd::FrameOf(m_hWnd)) {
      HWND parent = ::GetParent(frame->m_hWnd);
      return parent ? ::SendMessageW(parent, msg, wParam, lParam) : 0;
    }
  }
  return CBaseControl<CListCtrl>::Send(msg, wParam, lParam);
}

int CMCListView::AddItem(CString text, LPARAM lParam) {
  return InsertItem(LVIF_TEXT | LVIF_PARAM, GetItemCount(), text, 0, 0, 0, lParam);
}

int CMCListView::GetSelectedItem() const { return GetNextItem(-1, LVNI_SELECTED); }

BOOL CMCListView::OnItemChanged(NMHDR* header, LRESULT* result) {
  // Inside the scroll frame the owner is no longer the parent: pass the change on to it.
  if (m_hOwner && ::GetParent(m_hWnd) != m_hOwner)
    ::SendMessageW(m_hOwner, WM_NOTIFY, static_cast<WPARAM>(header->idFrom), reinterpret_cast<LPARAM>(header));
  *result = 0;
  // FALSE leaves the notification unhandled, so the usual parent still gets it.
  return FALSE;
}

// Changes the state without sending WM_LIST_CHECK_CHANGED, so an owner can set checks without
// getting its own changes back as user input.
void CMCListView::SetItemCheck(int item, BOOL check) {
  const bool ticked = GetItemData(item) == 1;
  if (ticked != (check != FALSE)) SetItemData(item, check ? 1 : 0);
}

void CMCListView::Toggle(int item) {
  const DWORD_PTR state = GetItemData(item) == 1 ? 0 : 1;
  SetItemData(item, state);
  RedrawItems(item, item);
  // The new state is stored before the message goes out, so a receiver that reads the item already
  // sees it.
  Send(WM_LIST_CHECK_CHANGED, static_cast<WPARAM>(item), static_cast<LPARAM>(state));
}

BOOL CMCListView::OnEraseBkgnd(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  skin::Fill(dc->m_hDC, r, skin::ToColorRef(m_crBack));
  return TRUE;
}

void CMCListView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == VK_SPACE || key == VK_RETURN) {
    const int selected = GetSelectedItem();
    if (selected >= 0) Toggle(selected);
  }
  CListCtrl::OnKeyDown(key, repeat, flags);
}

BOOL CMCListView::OnDoubleClick(NMHDR* header, LRESULT* result) {
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(header);
  LVHITTESTINFO hit{};
  hit.pt = activate->ptAction;
  const int item = HitTest(&hit);
  // A double click beside the rows yields -1 and changes nothing.
  if (item >= 0) Toggle(item);
  *result = 0;
  return TRUE;
}

// Turns a thumb position into a scroll distance in pixels. With nMax 99, a page of 10 and a client
// height of 200, the content is 100 * 200 / 10 = 2000 pixels high, so moving from position 5 to 8
// scrolls 2000 * 3 / 100 = 60 pixels. Other scroll codes return FALSE and go to the base class.
BOOL CMCListView::ThumbScroll(int bar, UINT code, UINT pos) {
  if (code != SB_THUMBTRACK && code != SB_THUMBPOSITION) return FALSE;
  SCROLLINFO h{sizeof(h), SIF_ALL}, v{sizeof(v), SIF_ALL};
  ::GetScrollInfo(m_hWnd, SB_HORZ, &h);
  ::GetScrollInfo(m_hWnd, SB_VERT, &v);
  CRect client;
  GetClientRect(&client);
  // The product is formed in long long so that a long list does not overflow it. A page of 0 would
  // divide by zero, so the client size is used instead.
  const long long width = h.nPage ? static_cast<long long>(h.nMax + 1) * client.Width() / h.nPage : client.Width();
  const long long height = v.nPage ? static_cast<long long>(v.nMax + 1) * client.Height() / v.nPage : client.Height();
  const int target = static_cast<int>(pos);
  if (bar == SB_VERT) {
    const int dy = static_cast<int>(height * (target - v.nPos) / (v.nMax + 1));
    Scroll(CSize(0, dy));
  } else {
    const int dx = static_cast<int>(width * (target - h.nPos) / (h.nMax + 1));
    Scroll(CSize(dx, 0));
  }
  return TRUE;
}

void CMCListView::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  if (!ThumbScroll(SB_VERT, code, pos)) CListCtrl::OnVScroll(code, pos, bar);
}

void CMCListView::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
  if (!ThumbScroll(SB_HORZ, code, pos)) CListCtrl::OnHScroll(code, pos, bar);
}

void CMCListView::DrawItem(LPDRAWITEMSTRUCT item) {
  const int index = static_cast<int>(item->itemID);
  const UINT state = GetItemState(index, LVIS_SELECTED | LVIS_DROPHILITED | LVIS_FOCUSED);
  const bool focused = ::GetFocus() == m_hWnd;
  // A selected row loses its highlight when the list loses the focus, unless LVS_SHOWSELALWAYS is
  // set. A drop target is highlighted in either case.
  const bool selected =
      ((state & LVIS_SELECTED) && (focused || (GetStyle() & LVS_SHOWSELALWAYS))) || (state & LVIS_DROPHILITED);
  CRect label;
  GetItemRect(index, &label, LVIR_LABEL);
  HDC dc = item->hDC;
  skin::Fill(dc, label, selected ? ::GetSysColor(COLOR_HIGHLIGHT) : skin::ToColorRef(m_crBack));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, selected ? ::GetSysColor(COLOR_HIGHLIGHTTEXT) : skin::ToColorRef(m_crText));
  const CString text = GetItemText(index, 0);
  const int h = label.Height();
  // A square as wide as the row is high stays free for the mark. With a height of 20 and a right
  // edge at 200, the text ends at 178 and the circle runs from 180 to 198.
  RECT textRect{label.left + 1, label.top, label.right - h - 2, label.bottom};
  ::DrawTextW(dc, text.GetString(), text.GetLength(), &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if ((state & LVIS_FOCUSED) && focused) ::DrawFocusRect(dc, &label);
  Gdiplus::Graphics g(dc);
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  const int d = h - 2, x = label.right - h, y = label.top + 1;
  Gdiplus::SolidBrush ring(Gdiplus::Color(0xFF3C3C3C)), face(Gdiplus::Color(0xFF787878));
  g.FillEllipse(&ring, x, y, d, d);
  g.FillEllipse(&face, x + 1, y + 1, d - 2, d - 2);
  if (GetItemData(index) != 0) g.FillEllipse(&ring, x + d / 2 - 3, y + d / 2 - 3, 6, 6);
}
