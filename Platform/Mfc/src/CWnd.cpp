/*
 * Binds window handles to C++ objects and routes messages to them. Created or subclassed windows
 * enter the permanent map; AfxWndProc finds the object there, notes the message in the thread
 * state and calls WindowProc, which tries the message map and falls back to the window's earlier
 * procedure. Messages about a control can be offered to its own object before the parent handles
 * them. Default and the reflection code take the message from the thread state, so they work only
 * while it is being handled. Temporary wrappers last until AfxUnlockTempMaps runs outside message
 * handling.
 */
#include <Mfc/CButton.h>
#include <Mfc/CComboBox.h>
#include <Mfc/CDataExchange.h>
#include <Mfc/CEdit.h>
#include <Mfc/CListCtrl.h>
#include <Mfc/CProgressCtrl.h>
#include <Mfc/CScrollBar.h>
#include <Mfc/CSliderCtrl.h>
#include <Mfc/CSpinButtonCtrl.h>
#include <Mfc/CStatic.h>
#include <Mfc/CWinApp.h>
#include <Mfc/CWnd.h>

#include "HandleMap.h"
#include "ThreadState.h"

#include <Win32/Crt.h>
#include <Win32/ProcessThreads.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>

namespace {

// A temporary wrapper of the control class that matches the window's class, so that the usual cast of
// GetDlgItem's answer to the control class names an object of that class.
CWnd* MakeTemp(HWND hwnd) {
  WCHAR name[64] = {0};
  ::GetClassNameW(hwnd, name, 64);
  // Window class names ignore case, so the comparison does too. A control whose class was
  // registered under another name gets a plain CWnd.
  auto is = [&](LPCWSTR cls) { return _wcsicmp(name, cls) == 0; };
  CWnd* o;
  if (is(WC_BUTTONW))
    o = new CButton;
  else if (is(WC_STATICW))
    o = new CStatic;
  else if (is(WC_EDITW))
    o = new CEdit;
  else if (is(WC_COMBOBOXW))
    o = new CComboBox;
  else if (is(WC_SCROLLBARW))
    o = new CScrollBar;
  else if (is(TRACKBAR_CLASSW))
    o = new CSliderCtrl;
  else if (is(UPDOWN_CLASSW))
    o = new CSpinButtonCtrl;
  else if (is(PROGRESS_CLASSW))
    o = new CProgressCtrl;
  else if (is(WC_LISTVIEWW))
    o = new CListCtrl;
  else
    o = new CWnd;
  o->m_hWnd = hwnd;
  return o;
}

HandleMap<CWnd, HWND>& Map() {
  // The map is never destroyed, because static objects such as wndBottom still reach it from ~CWnd
  // at exit. The second function unties a wrapper from its window before it is discarded.
  static auto* map = new HandleMap<CWnd, HWND>(
      MakeTemp,
      [](CWnd* o) { o->m_hWnd = nullptr; });
  return *map;
}

// The colour messages have consecutive numbers, so one range test covers them.
bool IsCtlColor(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

}  // namespace

// The thread's message being handled, the object waiting for its window, and the dispatch depth.
AfxThreadState& AfxGetThreadState() {
  // One state per thread keeps window creation and nested messages on different threads apart.
  thread_local AfxThreadState state;
  return state;
}

// Window procedure of classes registered here and of subclassed windows. A window without an
// object takes the one CreateEx left in pendingCreate; with none waiting, the message gets the
// default handling.
LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  AfxThreadState& state = AfxGetThreadState();
  if (!wnd) {
    // The first message of a window this thread is creating for an object.
    if (!state.pendingCreate) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    wnd = state.pendingCreate;
    // Cleared before the object's code runs, so a window created from PreSubclassWindow does not
    // take this object too. CreateEx also reads the cleared field as the sign that the window was
    // taken over.
    state.pendingCreate = nullptr;
    wnd->Attach(hwnd);
    wnd->PreSubclassWindow();
  }
  // A handler can send further messages, which pass through here again. Putting the old value back
  // lets the outer handler still call Default with its own message.
  MSG saved = state.lastSent;
  state.lastSent.hwnd = hwnd;
  state.lastSent.message = message;
  state.lastSent.wParam = wParam;
  state.lastSent.lParam = lParam;
  ++state.depth;
  LRESULT result = wnd->WindowProc(message, wParam, lParam);
  // The object may have deleted itself during WM_NCDESTROY, so from here on only the thread state
  // is used.
  --state.depth;
  state.lastSent = saved;
  return result;
}

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
  ON_WM_DRAWITEM()
  ON_WM_MEASUREITEM()
  ON_WM_DELETEITEM()
  ON_WM_CTLCOLOR()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_WM_NCDESTROY()
END_MESSAGE_MAP()

CWnd::CWnd() = default;

// These stand for the special handles that SetWindowPos accepts as insertAfter, not for real
// windows. HWND_TOP is null, so wndTop acts like passing no window.
const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

CWnd::~CWnd() {
  // The derived parts are already gone, so the messages of this destruction reach only CWnd's
  // handlers. A class that needs its own has to destroy the window earlier, as CDialog does.
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) DestroyWindow();
  if (m_hWnd) Detach();
}

HWND CWnd::GetSafeHwnd() const {
  // The volatile copy keeps the null test in the compiled code, as the create methods call this on
  // a parent that may be null.
  const CWnd* volatile self = this;
  return self ? self->m_hWnd : nullptr;
}

CWnd* PASCAL CWnd::FromHandle(HWND hwnd) { return Map().FromHandle(hwnd); }

CWnd* PASCAL CWnd::FromHandlePermanent(HWND hwnd) { return hwnd ? Map().LookupPermanent(hwnd) : nullptr; }

void PASCAL CWnd::DeleteTempMap() { Map().DeleteTemps(); }

BOOL CWnd::Attach(HWND hwnd) {
  // Keeps the pairing one to one: an object holds one window, and a window has one permanent
  // object. Attach does not redirect messages; that is left to SubclassWindow.
  if (!hwnd || m_hWnd || FromHandlePermanent(hwnd)) return FALSE;
  m_hWnd = hwnd;
  Map().SetPermanent(hwnd, this);
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  if (hwnd) Map().RemovePermanent(hwnd, this);
  m_hWnd = nullptr;
  return hwnd;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  // A window without a class gets one whose procedure is AfxWndProc. Overrides may change cs
  // before creation, and FALSE cancels it.
  if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW));
  return TRUE;
}

BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  void* context) {
  // The rectangle's edges become a position and a size: (10, 20, 110, 70) gives x 10, y 20, width
  // 100 and height 50.
  return CreateEx(0, className, windowName, style | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent->GetSafeHwnd(), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                  context);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, LPVOID param) {
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent->GetSafeHwnd(), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                  param);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param) {
  if (m_hWnd) return FALSE;
  // CREATESTRUCT lists its fields in the reverse order of the call, height before width and y
  // before x.
  CREATESTRUCT cs{param, AfxGetInstanceHandle(), idOrMenu, parent, height, width, y, x, static_cast<LONG>(style),
                  windowName, className, exStyle};
  if (!PreCreateWindow(cs)) {
    // Lets an object that deletes itself in PostNcDestroy do so although no window existed. After
    // FALSE the caller must not touch such an object.
    PostNcDestroy();
    return FALSE;
  }
  AfxThreadState& state = AfxGetThreadState();
  CWnd* outer = state.pendingCreate;
  // The first message arrives inside CreateWindowExW, before the handle is returned, so AfxWndProc
  // has to find the object here. The previous value is kept for a creation that is still in
  // progress outside.
  state.pendingCreate = this;
  HWND hwnd = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // AfxWndProc clears the field when it takes the window over. It is still this object when the
  // class has its own procedure or creation failed before the first message.
  bool hooked = state.pendingCreate != this;
  state.pendingCreate = outer;
  if (!hwnd) {
    // A window that was attached has already been through WM_NCDESTROY.
    if (!hooked) PostNcDestroy();
    return FALSE;
  }
  // Windows of classes with their own procedure are taken over now.
  if (!m_hWnd && !SubclassWindow(hwnd)) return FALSE;
  // Compares against the handle because the window may have been detached again during creation.
  return m_hWnd == hwnd;
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  HWND hwnd = m_hWnd;
  // Worked out before the call, since afterwards the object may no longer exist. For a permanent
  // object the later test stops at this local and reads no member.
  bool permanent = FromHandlePermanent(hwnd) == this;
  BOOL result = ::DestroyWindow(hwnd);
  // A permanent object was detached by WM_NCDESTROY and may be gone (PostNcDestroy can delete it); any
  // other object is detached here.
  if (!permanent && m_hWnd == hwnd) Detach();
  return result;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  // Fails when the object already has a window or the window already has an object, before its
  // procedure is touched.
  if (!Attach(hwnd)) return FALSE;
  PreSubclassWindow();
  WNDPROC old = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  // AfxWndProc must not become its own predecessor, or DefWindowProc would call it again without
  // end. A predecessor that is already set is kept.
  if (!m_pfnSuper && old != &AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  HWND control = ::GetDlgItem(parent->GetSafeHwnd(), static_cast<int>(id));
  return control ? SubclassWindow(control) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  if (!m_hWnd) return nullptr;
  // Without a predecessor the window was using AfxWndProc from its class, so it is left with the
  // system's default procedure.
  WNDPROC restore = m_pfnSuper ? m_pfnSuper : &::DefWindowProcW;
  ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(restore));
  m_pfnSuper = nullptr;
  return Detach();
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

// TRUE means handled, with the answer in result; FALSE makes WindowProc pass the message on to
// DefWindowProc. Commands and notifications go through their own virtual methods, the rest through
// the message map.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT local = 0;
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    local = 1;
  } else if (message == WM_NOTIFY) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header || !header->hwndFrom || !OnNotify(wParam, lParam, &local)) return FALSE;
  } else if (!DispatchWindowMessage(message, wParam, lParam, &local)) {
    return FALSE;
  }
  if (result) *result = local;
  return TRUE;
}

BOOL CWnd::DispatchWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  UINT lookup = message;
  UINT code = 0;
  if (IsCtlColor(message)) {
    lookup = WM_CTLCOLOR;
    // The colour messages share one WM_CTLCOLOR entry, and code tells them apart by their distance
    // from the first: WM_CTLCOLORBTN gives 3 and WM_CTLCOLORSTATIC gives 6.
    code = message - WM_CTLCOLORMSGBOX;
  }
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(lookup, 0, 0);
  if (!entry) return FALSE;
  AFX_MSGCALL call{message, wParam, lParam, 0, code, nullptr, result};
  // An entry can still answer FALSE, and the message then counts as unhandled.
  return entry->pfn(this, call);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Subclassed controls keep their built-in behaviour this way, as the procedure they had before
  // still gets what the object does not handle.
  if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  const MSG& msg = AfxGetThreadState().lastSent;
  // Replays the message as it arrived. A handler that changes its own parameters does not change
  // what is passed on here.
  return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

const MSG* PASCAL CWnd::GetCurrentMessage() { return &AfxGetThreadState().lastSent; }

BOOL CWnd::PreTranslateMessage(MSG* msg) {
  (void)msg;
  return FALSE;
}

BOOL PASCAL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
  // Starts at the message's window and climbs, so a control comes before its dialog. GetParent
  // answers the owner for an owned popup, so the walk can continue from a dialog into its owner.
  for (HWND hwnd = msg->hwnd; hwnd; hwnd = ::GetParent(hwnd)) {
    if (CWnd* wnd = FromHandlePermanent(hwnd)) {
      if (wnd->PreTranslateMessage(msg)) return TRUE;
    }
    // Tested after the window had its turn, so stop itself is included. A null stop lets the walk
    // run to the top.
    if (hwnd == stop) break;
  }
  return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  HWND control = reinterpret_cast<HWND>(lParam);
  int code = HIWORD(wParam);
  if (!control) {
    // Menus and accelerators.
    if (id == 0) return FALSE;
    // The high word is 0 for a menu and 1 for an accelerator; one shared code lets the same map
    // entry serve both.
    code = CN_COMMAND;
  } else {
    // The control's own object comes first, even for identifier 0, which the parent cannot map.
    if (ReflectLastMsg(control)) return TRUE;
    if (id == 0) return FALSE;
  }
  return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  (void)wParam;
  NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
  HWND control = header->hwndFrom;
  UINT id = static_cast<UINT>(::GetDlgCtrlID(control));
  if (ReflectLastMsg(control, result)) return TRUE;
  AFX_NOTIFY notify{result, header};
  // The low word holds the notification code and the high word WM_NOTIFY, which keeps it apart
  // from WM_COMMAND codes. NM_CLICK (-2) becomes 0x004EFFFE.
  return OnCmdMsg(id, static_cast<int>(MAKELONG(header->code, WM_NOTIFY)), &notify, nullptr);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ReflectChildNotify(message, wParam, lParam, result);
}

// Runs on the control's object for a message its parent received. Adding WM_REFLECT_BASE keeps
// these entries apart from messages sent to the control itself, and commands and notifications are
// looked up under identifier 0. FALSE sends the message back to the parent.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT local = 0;
  if (!result) result = &local;
  switch (message) {
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
      // The qualified call skips overrides of OnWndMsg, which would otherwise see a reflected
      // number as a message of their own.
      return CWnd::OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, result);
    case WM_COMMAND:
      if (CCmdTarget::OnCmdMsg(0, static_cast<int>(MAKELONG(HIWORD(wParam), WM_REFLECT_BASE + WM_COMMAND)), nullptr,
                               nullptr)) {
        *result = 1;
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
      AFX_NOTIFY notify{result, header};
      return CCmdTarget::OnCmdMsg(0, static_cast<int>(MAKELONG(header->code, WM_REFLECT_BASE + WM_NOTIFY)), &notify,
                                  nullptr);
    }
    default:
      if (IsCtlColor(message)) {
        // The DC, the control and the kind of colour message are bundled because the reflected
        // entry receives a single pointer. It is a local, valid only during the call.
        AFX_CTLCOLOR ctl{reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam), message - WM_CTLCOLORMSGBOX};
        *result = 0;
        BOOL handled = CWnd::OnWndMsg(WM_REFLECT_BASE + WM_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&ctl), result);
        // A control that answers no brush leaves the colours to its parent.
        return handled && *result != 0;
      }
      return FALSE;
  }
}

BOOL PASCAL CWnd::ReflectLastMsg(HWND child, LRESULT* result) {
  // Only permanent objects are asked; a control without one leaves the message to the parent.
  CWnd* wnd = FromHandlePermanent(child);
  return wnd ? wnd->SendChildNotifyLastMsg(result) : FALSE;
}

BOOL CWnd::SendChildNotifyLastMsg(LRESULT* result) {
  // Still the parent's message, because the parent is handling it at this moment. This must not be
  // called after another message has replaced it.
  const MSG& msg = AfxGetThreadState().lastSent;
  return OnChildNotify(msg.message, msg.wParam, msg.lParam, result);
}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  try {
    // TRUE copies from the controls to the variables, FALSE the other way. A Failure stops the
    // exchange halfway, and variables already written keep their new values.
    DoDataExchange(&dx);
  } catch (const CDataExchange::Failure&) {
    return FALSE;
  }
  return TRUE;
}

BOOL CWnd::ContinueModal() { return m_bContinueModal; }

void CWnd::EndModalLoop(int result) {
  m_nModalResult = result;
  // The posted WM_NULL wakes a loop that is waiting in GetMessageW, which would otherwise not
  // notice the changed flag. A second call replaces the result but posts nothing.
  if (m_bContinueModal) {
    m_bContinueModal = FALSE;
    ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
  }
}

int CWnd::RunModalLoop() {
  while (ContinueModal()) {
    MSG peek;
    // An empty queue counts as idle time. When the loop runs inside a message handler, the depth
    // test in AfxUnlockTempMaps keeps the wrappers, since that handler may still hold pointers to
    // them.
    if (!::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE)) AfxUnlockTempMaps();
    if (!AfxPumpMessage()) {
      // WM_QUIT ends the loop and goes on to the loop outside.
      ::PostQuitMessage(AfxGetThreadState().quitCode);
      // Keeps later EndModalLoop calls from posting to a loop that has already ended.
      m_bContinueModal = FALSE;
      return -1;
    }
    if (!ContinueModal()) break;
  }
  return m_nModalResult;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) { return ModifyStyle(m_hWnd, remove, add, flags); }

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) { return ModifyStyleEx(m_hWnd, remove, add, flags); }

namespace {
BOOL ModifyLong(HWND hwnd, int index, DWORD remove, DWORD add, UINT flags) {
  DWORD style = static_cast<DWORD>(::GetWindowLongW(hwnd, index));
  // Bits to add win over bits to remove: style 5 with remove 1 and add 2 gives 6.
  DWORD changed = (style & ~remove) | add;
  // FALSE reports that nothing changed, not a failure.
  if (style == changed) return FALSE;
  ::SetWindowLongW(hwnd, index, static_cast<LONG>(changed));
  // Extra flags such as SWP_FRAMECHANGED make the window apply the new style to its frame; without
  // flags no SetWindowPos call is made.
  if (flags)
    ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}
}  // namespace

BOOL PASCAL CWnd::ModifyStyle(HWND hwnd, DWORD remove, DWORD add, UINT flags) {
  return ModifyLong(hwnd, GWL_STYLE, remove, add, flags);
}

BOOL PASCAL CWnd::ModifyStyleEx(HWND hwnd, DWORD remove, DWORD add, UINT flags) {
  return ModifyLong(hwnd, GWL_EXSTYLE, remove, add, flags);
}

CWnd* CWnd::GetTopLevelParent() const {
  HWND hwnd = m_hWnd;
  // Stops at the first window that is not a child. Going on would reach its owner, since GetParent
  // answers the owner for a popup.
  while (hwnd && (::GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) {
    HWND parent = ::GetParent(hwnd);
    if (!parent) break;
    hwnd = parent;
  }
  return FromHandle(hwnd);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  // A null insertAfter is the same as HWND_TOP, so callers that want to keep the order have to
  // pass SWP_NOZORDER.
  return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
  CRect area;
  HWND center = alternateOwner ? alternateOwner->m_hWnd : nullptr;
  DWORD style = GetStyle();
  // A child centres in its parent, a top-level window over its owner.
  if (!center) center = (style & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
  CRect self;
  GetWindowRect(&self);
  // A top-level window whose owner is hidden or minimised centres on the main window, else the screen.
  if (center && !(style & WS_CHILD) && (!::IsWindowVisible(center) || ::IsIconic(center))) {
    CWnd* main = AfxGetMainWnd();
    center = main && main != this && main->m_hWnd && ::IsWindowVisible(main->m_hWnd) && !::IsIconic(main->m_hWnd)
                 ? main->m_hWnd
                 : nullptr;
  }
  CRect screen(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
  if (center) {
    ::GetWindowRect(center, &area);
  } else {
    area = screen;
  }
  // Half of the spare room goes on each side: a window 300 wide in an area 800 wide starts 250
  // from its left edge.
  CPoint origin(area.left + (area.Width() - self.Width()) / 2, area.top + (area.Height() - self.Height()) / 2);
  // The lower bound is applied last, so it wins for a window larger than the screen. With a width
  // of 1200 on a screen of 1000, x goes from -100 to -200 and then to 0, keeping the left edge
  // visible.
  if (!(style & WS_CHILD)) {
    // Kept on the screen.
    origin.x = std::max<LONG>(screen.left, std::min<LONG>(origin.x, screen.right - self.Width()));
    origin.y = std::max<LONG>(screen.top, std::min<LONG>(origin.y, screen.bottom - self.Height()));
  }
  // SetWindowPos takes a child's position relative to its parent's client area, while the sums
  // above use screen coordinates.
  if (style & WS_CHILD) ::ScreenToClient(::GetParent(m_hWnd), &origin);
  ::SetWindowPos(m_hWnd, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CWnd::ReleaseDC(CDC* dc) { return ::ReleaseDC(m_hWnd, dc->m_hDC); }

void CWnd::GetWindowText(CString& text) const {
  int length = GetWindowTextLength();
  // The length may be an overestimate, so the string is cut to the number of characters really
  // copied.
  int n = ::GetWindowTextW(m_hWnd, text.GetBufferSetLength(length + 1), length + 1);
  text.ReleaseBuffer(n);
}

int CWnd::GetDlgItemText(int id, CString& text) const {
  HWND item = ::GetDlgItem(m_hWnd, id);
  // Emptied first, so a missing control gives an empty text and 0, not the caller's old content.
  text.Empty();
  if (!item) return 0;
  CWnd::FromHandle(item)->GetWindowText(text);
  return text.GetLength();
}

// Default handlers.
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// These ignore their parameters because Default takes the message from the thread state. An
// override calls its base version to get the standard behaviour.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnNcPaint() { Default(); }
void CWnd::OnMouseLeave() { Default(); }
void CWnd::OnPaste() { Default(); }
int CWnd::OnSetText(LPCTSTR) { return static_cast<int>(Default()); }
int CWnd::OnGetText(int, LPTSTR) { return static_cast<int>(Default()); }
UINT CWnd::OnGetTextLength() { return static_cast<UINT>(Default()); }
void CWnd::OnUpdateUIState(UINT, UINT) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDblClk(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }

HBRUSH CWnd::OnCtlColor(CDC*, CWnd* wnd, UINT) {
  LRESULT result = 0;
  // The control may choose its own colours. Without a brush from it, the parent's default handling
  // decides.
  if (wnd && wnd->SendChildNotifyLastMsg(&result)) return reinterpret_cast<HBRUSH>(result);
  return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT item) {
  // For a menu item hwndItem holds a menu handle, not a window, so there is no control to ask.
  if (item->CtlType != ODT_MENU) {
    CWnd* child = FromHandlePermanent(item->hwndItem);
    if (child && child->SendChildNotifyLastMsg()) return;
  }
  Default();
}

void CWnd::OnMeasureItem(int id, LPMEASUREITEMSTRUCT item) {
  if (item->CtlType != ODT_MENU) {
    // This structure names no window, so the control is looked up by its identifier.
    CWnd* child = FromHandlePermanent(::GetDlgItem(m_hWnd, id));
    if (child && child->SendChildNotifyLastMsg()) return;
  }
  Default();
}

void CWnd::OnDeleteItem(int, LPDELETEITEMSTRUCT item) {
  CWnd* child = FromHandlePermanent(item->hwndItem);
  if (child && child->SendChildNotifyLastMsg()) return;
  Default();
}

void CWnd::OnHScroll(UINT, UINT, CScrollBar* bar) {
  CWnd* control = reinterpret_cast<CWnd*>(bar);
  // A null bar is the window's own scroll bar, which has no object to reflect to.
  if (control && control->SendChildNotifyLastMsg()) return;
  Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar* bar) {
  CWnd* control = reinterpret_cast<CWnd*>(bar);
  if (control && control->SendChildNotifyLastMsg()) return;
  Default();
}

// Last message of a window: the object is untied here. The default handling runs first, because it
// needs m_hWnd and m_pfnSuper.
void CWnd::OnNcDestroy() {
  // The application's main window going away ends the application's message loop.
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this && app->m_nThreadID == ::GetCurrentThreadId()) {
    AfxPostQuitMessage(0);
    app->m_pMainWnd = nullptr;
  }
  WNDPROC ours = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC));
  Default();
  // If the default handling left the procedure unchanged, the earlier one is put back, so that
  // messages after this point do not reach AfxWndProc.
  if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC)) == ours && m_pfnSuper)
    ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  Detach();
  // An override may delete the object, so nothing may follow this call.
  PostNcDestroy();
}

// Window classes.
LPCTSTR AFXAPI AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  static std::mutex lock;
  static std::set<std::wstring> names;
  HINSTANCE instance = AfxGetInstanceHandle();
  CString name;
  // The name is built from the arguments, so equal arguments lead to the same class and different
  // ones do not collide.
  name.Format(L"Afx:%p:%x:%p:%p:%p", static_cast<void*>(instance), classStyle, static_cast<void*>(cursor),
              static_cast<void*>(background), static_cast<void*>(icon));
  std::lock_guard<std::mutex> guard(lock);
  // The set owns the names for the life of the program, and its nodes do not move, so the returned
  // pointer stays valid.
  auto it = names.insert(std::wstring(name.GetString())).first;
  WNDCLASSEXW existing{sizeof(existing)};
  // The system's own table decides, not the set, so a registration that failed earlier is tried
  // again.
  if (!::GetClassInfoExW(instance, it->c_str(), &existing)) {
    WNDCLASSEXW wc{sizeof(wc)};
    wc.style = classStyle;
    wc.lpfnWndProc = &AfxWndProc;
    wc.hInstance = instance;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = it->c_str();
    if (!::RegisterClassExW(&wc)) return nullptr;
  }
  return it->c_str();
}

BOOL AFXAPI AfxRegisterClass(WNDCLASS* wndClass) {
  WNDCLASSEXW existing{sizeof(existing)};
  // An existing class of that name counts as success, even when its other settings differ.
  if (::GetClassInfoExW(wndClass->hInstance, wndClass->lpszClassName, &existing)) return TRUE;
  WNDCLASS wc = *wndClass;
  // With AfxWndProc the window's first message can find its object. Windows without an object
  // still get the default handling from there. The change is made to a copy, not to the caller's
  // structure.
  if (!wc.lpfnWndProc || wc.lpfnWndProc == &::DefWindowProcW) wc.lpfnWndProc = &AfxWndProc;
  return ::RegisterClassW(&wc) != 0;
}

// Pre-translation, pumping and idle work.
BOOL AFXAPI AfxPreTranslateMessage(MSG* msg) {
  CWinApp* app = AfxGetApp();
  // The application object serves only its own thread; other threads offer the message to the
  // windows from its target upwards.
  if (app && app->m_nThreadID == ::GetCurrentThreadId()) return app->PreTranslateMessage(msg);
  return CWnd::WalkPreTranslateTree(nullptr, msg);
}

BOOL AFXAPI AfxPumpMessage() {
  MSG msg;
  if (!::GetMessageW(&msg, nullptr, 0, 0)) {
    // Kept for RunModalLoop, which posts the quit again with the same code.
    AfxGetThreadState().quitCode = static_cast<int>(msg.wParam);
    return FALSE;
  }
  if (!AfxPreTranslateMessage(&msg)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return TRUE;
}

namespace {
std::mutex g_cleanupLock;
std::vector<void (*)()>& Cleanups() {
  // A static inside the function exists from the first call on, even when that call comes during
  // another file's static initialisation.
  static std::vector<void (*)()> cleanups{&CWnd::DeleteTempMap, &CDC::DeleteTempMap, &CGdiObject::DeleteTempMap};
  return cleanups;
}
}  // namespace

void AfxAddTempMapCleanup(void (*cleanup)()) {
  std::lock_guard<std::mutex> guard(g_cleanupLock);
  auto& all = Cleanups();
  // Repeats are ignored, so the wrapper makers can register on each call.
  if (std::find(all.begin(), all.end(), cleanup) == all.end()) all.push_back(cleanup);
}

void AFXAPI AfxUnlockTempMaps() {
  // Inside a handler, callers further out may still hold temporary wrappers, so nothing is
  // discarded until the thread is back in its message loop.
  if (AfxGetThreadState().depth > 0) return;
  std::vector<void (*)()> all;
  {
    std::lock_guard<std::mutex> guard(g_cleanupLock);
    // The cleanups run on a copy, outside the lock: one that registered another cleanup would
    // otherwise wait for a lock its own thread holds.
    all = Cleanups();
  }
  for (auto cleanup : all) cleanup();
}
