/*
 * Stacks collapsible panes, each a header button above a page, in a dialog that sits inside a
 * frame window. The scroll bar is a child of the frame, beside the dialog. Header clicks and the
 * expand and collapse calls go through Toggle, which shows or hides the page, reports the change
 * and ends in Layout. Layout restacks the panes and sets the scroll range and dialog height. A
 * page's own visible style and its header's m_bExpanded both record the open state, so they must
 * change together.
 */
#include <SkinControls/CXPCustomTaskBar.h>
#include <SkinControls/OwnerMessages.h>
#include <SkinControls/SkinPaint.h>

#include <algorithm>

BEGIN_MESSAGE_MAP(CXPCustomTaskBar, CDialog)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_COMMAND_RANGE(CXPCustomTaskBar::kFirstHeaderId, CXPCustomTaskBar::kLastHeaderId, &CXPCustomTaskBar::OnHeader)
END_MESSAGE_MAP()

CXPCustomTaskBar::CXPCustomTaskBar() : CDialog(IDD) {}

// Drops only the list entries. DeleteAllPages is what destroys and frees the headers and pages, so
// it has to run before this.
CXPCustomTaskBar::~CXPCustomTaskBar() { m_panes.RemoveAll(); }

BOOL CXPCustomTaskBar::Create(const RECT& rect, CWnd* parent) {
  // The frame must exist first: creating the dialog runs OnInitDialog, which measures the frame
  // and puts the scroll bar in it.
  if (!m_frame.Create(AfxRegisterWndClass(0), L"XPFRAME", WS_CHILD | WS_VISIBLE, rect, parent, 0)) return FALSE;
  return CDialog::Create(IDD, &m_frame);
}

BOOL CXPCustomTaskBar::OnInitDialog() {
  CDialog::OnInitDialog();
  CRect frame;
  m_frame.GetClientRect(&frame);
  m_scrollBar.Create(L"VScrollBar", WS_CHILD | WS_VISIBLE,
                     CRect(frame.right - kBarWidth, 0, frame.right, frame.bottom), &m_frame, kScrollBarId);
  // Lets the frame turn wheel messages into scrolling.
  m_frame.m_pScrollBar = &m_scrollBar;
  Layout();
  return TRUE;
}

void CXPCustomTaskBar::MoveBar(int x, int y, int cx, int cy) {
  m_frame.MoveWindow(x, y, cx, cy);
  // The height set here is provisional, since Layout replaces it with one that fits the panes.
  SetWindowPos(nullptr, 0, 0, cx - kBarWidth, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The bar sits inside the frame, wherever the frame is in its parent.
  if (::IsWindow(m_scrollBar.m_hWnd)) m_scrollBar.MoveWindow(cx - kBarWidth, 0, kBarWidth, cy);
  Layout();
}

// The bar takes over the page, which DeleteAllPages later deletes. The page needs its window
// already, because Layout measures it. Header IDs count up from kFirstHeaderId and must stay
// within kLastHeaderId, or OnHeader never sees the click.
int CXPCustomTaskBar::AddPage(CString caption, CBaseTaskPage* page) {
  CRect frame;
  m_frame.GetClientRect(&frame);
  const int index = static_cast<int>(m_panes.GetCount());
  Pane pane;
  pane.header = new CHeaderBtn;
  pane.page = page;
  pane.header->Create(caption, WS_CHILD | WS_VISIBLE | BS_LEFT | BS_OWNERDRAW, CRect(2, 2, 2 + frame.Width() - 22, 22),
                      this, static_cast<UINT>(kFirstHeaderId + index));
  if (CFont* font = GetFont(); font && font->GetSafeHandle()) pane.header->SetFont(font, FALSE);
  m_panes.AddTail(pane);
  Layout();
  return index;
}

namespace {
// A page is open when it is shown itself, whether or not the window it lives in is visible yet.
bool IsOpen(CWnd* page) { return (page->GetStyle() & WS_VISIBLE) != 0; }
}  // namespace

// The result points into the list entry, so it is valid only until that entry is removed. With
// duplicate page IDs the first pane wins.
CXPCustomTaskBar::Pane* CXPCustomTaskBar::FindPane(int pageId) {
  for (POSITION at = m_panes.GetHeadPosition(); at;) {
    Pane& pane = m_panes.GetNext(at);
    if (pane.page && pane.page->GetPageID() == pageId) return &pane;
  }
  return nullptr;
}

CBaseTaskPage* CXPCustomTaskBar::FindPage(int pageId) {
  Pane* pane = FindPane(pageId);
  return pane ? pane->page : nullptr;
}

BOOL CXPCustomTaskBar::IsPageExpanded(int pageId) {
  Pane* pane = FindPane(pageId);
  return pane ? pane->header->m_bExpanded : FALSE;
}

// Returns the state after the toggle, so FALSE means either collapsed or not found.
BOOL CXPCustomTaskBar::TogglePage(int pageId) {
  Pane* pane = FindPane(pageId);
  if (!pane) return FALSE;
  Toggle(static_cast<UINT>(pane->header->GetDlgCtrlID()));
  return pane->header->m_bExpanded;
}

// Returns whether the page exists, so a page that was already open also gives TRUE.
BOOL CXPCustomTaskBar::ExpandPage(int pageId) {
  Pane* pane = FindPane(pageId);
  if (!pane) return FALSE;
  if (!IsOpen(pane->page)) Toggle(static_cast<UINT>(pane->header->GetDlgCtrlID()));
  return TRUE;
}

// Going through Toggle keeps headers in step and sends a notification for each page opened, at the
// price of one Layout per page.
void CXPCustomTaskBar::ExpandAll() {
  for (POSITION at = m_panes.GetHeadPosition(); at;) {
    Pane& pane = m_panes.GetNext(at);
    if (!IsOpen(pane.page)) Toggle(static_cast<UINT>(pane.header->GetDlgCtrlID()));
  }
}

void CXPCustomTaskBar::CollapseAll() {
  for (POSITION at = m_panes.GetHeadPosition(); at;) {
    Pane& pane = m_panes.GetNext(at);
    if (IsOpen(pane.page)) Toggle(static_cast<UINT>(pane.header->GetDlgCtrlID()));
  }
}

BOOL CXPCustomTaskBar::IsAnyPageExpanded() {
  for (POSITION at = m_panes.GetHeadPosition(); at;)
    if (m_panes.GetNext(at).header->m_bExpanded) return TRUE;
  return FALSE;
}

// An empty bar gives TRUE here but FALSE from IsAnyPageExpanded.
BOOL CXPCustomTaskBar::AreAllPagesExpanded() {
  for (POSITION at = m_panes.GetHeadPosition(); at;)
    if (!m_panes.GetNext(at).header->m_bExpanded) return FALSE;
  return TRUE;
}

BOOL CXPCustomTaskBar::EnablePages(BOOL enable) {
  for (POSITION at = m_panes.GetHeadPosition(); at;) m_panes.GetNext(at).page->EnableControls(enable);
  return TRUE;
}

void CXPCustomTaskBar::ResetPages() {
  for (POSITION at = m_panes.GetHeadPosition(); at;) m_panes.GetNext(at).page->ResetToDefaults();
}

void CXPCustomTaskBar::NotifySettingsChanged() {
  for (POSITION at = m_panes.GetHeadPosition(); at;) m_panes.GetNext(at).page->OnSettingsChanged();
}

void CXPCustomTaskBar::RedrawPages() {
  for (POSITION at = m_panes.GetHeadPosition(); at;) {
    CBaseTaskPage* page = m_panes.GetNext(at).page;
    // Unlike IsOpen, this test also needs the parent windows to be visible.
    if (page->IsWindowVisible()) page->Invalidate(TRUE);
  }
}

void CXPCustomTaskBar::DeleteAllPages() {
  while (!m_panes.IsEmpty()) {
    // The entry leaves the list before its windows go, so code run by their destruction cannot
    // find it there. The windows are destroyed while the objects are still whole, which lets
    // overridden handlers run.
    Pane pane = m_panes.RemoveHead();
    if (::IsWindow(pane.header->GetSafeHwnd())) pane.header->DestroyWindow();
    if (::IsWindow(pane.page->GetSafeHwnd())) pane.page->DestroyWindow();
    delete pane.header;
    delete pane.page;
  }
}

void CXPCustomTaskBar::OnHeader(UINT id) { Toggle(id); }

void CXPCustomTaskBar::Toggle(UINT headerId) {
  Pane* found = nullptr;
  for (POSITION at = m_panes.GetHeadPosition(); at && !found;) {
    Pane& pane = m_panes.GetNext(at);
    if (static_cast<UINT>(pane.header->GetDlgCtrlID()) == headerId) found = &pane;
  }
  if (found) {
    CHeaderBtn* header = found->header;
    CBaseTaskPage* page = found->page;
    if (IsOpen(page)) {
      page->ShowWindow(SW_HIDE);
      header->m_bExpanded = FALSE;
      header->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    } else {
      CRect at;
      header->GetWindowRect(&at);
      ScreenToClient(&at);
      // Placed under its header while still hidden, so it does not flash at an old position when
      // shown.
      page->SetWindowPos(nullptr, at.left, at.bottom, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      header->m_bExpanded = TRUE;
      header->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      page->ShowWindow(SW_SHOW);
      for (POSITION p = m_panes.GetHeadPosition(); p;) {
        CBaseTaskPage* other = m_panes.GetNext(p).page;
        if (other == page || !IsOpen(other)) continue;
        CRect r;
        other->GetWindowRect(&r);
        ScreenToClient(&r);
        // Open pages below the header are about to be pushed down by Layout and need a full
        // repaint.
        if (r.top >= at.bottom) other->Invalidate(TRUE);
      }
    }
    // Sent before Layout, so other panes are still at their old positions at this point.
    if (m_hOwner) Send(WM_PANE_TOGGLED, reinterpret_cast<WPARAM>(page), header->m_bExpanded ? 1 : 0);
  }
  // Runs even when no header matched the ID.
  Layout();
}

// y includes the scroll offset but height does not, so scrolling leaves the range unchanged. With
// offset 0, headers 20 high, the first page open at 100 and the second closed, the second header
// goes to y 122. The height is 140, the range 0 to 142 and the dialog 144 high.
void CXPCustomTaskBar::Layout() {
  const bool bar = ::IsWindow(m_scrollBar.m_hWnd);
  int y = 2 - (bar ? m_scrollBar.GetOffset() : 0);
  int height = 0, width = 0;
  bool first = true;
  for (POSITION at = m_panes.GetHeadPosition(); at;) {
    Pane& pane = m_panes.GetNext(at);
    CRect header, page;
    pane.header->GetWindowRect(&header);
    pane.page->GetWindowRect(&page);
    if (!first) {
      pane.header->SetWindowPos(nullptr, 2, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      // Closed pages are moved too, although they add nothing to y.
      pane.page->SetWindowPos(nullptr, 2, y + header.Height(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    first = false;
    const bool open = IsOpen(pane.page);
    y += header.Height() + (open ? page.Height() : 0);
    height += header.Height() + (open ? page.Height() : 0);
    width = std::max({width, static_cast<int>(header.Width()), open ? static_cast<int>(page.Width()) : 0});
  }
  if (bar) m_scrollBar.SetScrollRange(0, height + 2);
  if (::IsWindow(m_frame.m_hWnd) && ::IsWindow(m_hWnd)) {
    CRect frame;
    m_frame.GetClientRect(&frame);
    SetWindowPos(nullptr, 0, 0, frame.Width() - kBarWidth, height + 4, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CXPCustomTaskBar::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  skin::Fill(dc.m_hDC, r, RGB(0x5A, 0x5A, 0x5A));
}

BOOL CXPCustomTaskBar::OnEraseBkgnd(CDC*) { return TRUE; }

// Layout resizes this dialog itself, so laying out again from here would re-enter it.
void CXPCustomTaskBar::OnSize(UINT, int, int) {}
