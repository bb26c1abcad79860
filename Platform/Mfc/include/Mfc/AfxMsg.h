// Message-map tables: BEGIN_MESSAGE_MAP/END_MESSAGE_MAP and the ON_* entries. Each entry calls its
// handler with the arguments cracked from the message as the framework's handler signatures take them.
#pragma once

#include <Mfc/CCmdTarget.h>

// The reflected control-colour message carries this.
struct AFX_CTLCOLOR {
  // Three values do not fit into the two parameters of a message, so the reflected message passes
  // a pointer to this struct in lParam. ON_WM_CTLCOLOR_REFLECT hands on the device context and the
  // type; the control is the target itself.
  HWND hWnd;
  HDC hDC;
  UINT nCtlType;
};

// Wraps handler code in a lambda without captures, which converts to the plain function pointer a
// static table can hold. The lambda sits inside a member function of ThisClass, so it may call
// protected and private handlers. The downcast is unchecked: an entry may run only on an object of
// the class whose map holds it. The macro is variadic so that commas in the body survive, and the
// body itself must return whether the message was handled.
#define MC_AFX_THUNK(...)                                                       \
  [](CCmdTarget* target_, const AFX_MSGCALL& call_) -> BOOL {                   \
    ThisClass* self_ = static_cast<ThisClass*>(target_);                        \
    (void)self_;                                                                \
    (void)call_;                                                                \
    __VA_ARGS__                                                                 \
  }

// Opens a function and an array initialiser that stay open until END_MESSAGE_MAP, so only entry
// macros may stand between the two. The class has to declare both functions. The static one lets a
// derived map name its base's map without an object, and the two typedefs give the entries and the
// closing macro fixed names for the class and its base.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                             \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }        \
  const AFX_MSGMAP* PASCAL theClass::GetThisMessageMap() {                                 \
    typedef theClass ThisClass;                                                            \
    typedef baseClass TheBaseClass;                                                        \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// The same opening for a class template with one type parameter. Each instantiation gets its own
// table, and baseClass may itself depend on type_name.
#define BEGIN_TEMPLATE_MESSAGE_MAP(theClass, type_name, baseClass)                                   \
  template <typename type_name>                                                                    \
  const AFX_MSGMAP* theClass<type_name>::GetMessageMap() const {                                   \
    return GetThisMessageMap();                                                                    \
  }                                                                                                \
  template <typename type_name>                                                                    \
  const AFX_MSGMAP* PASCAL theClass<type_name>::GetThisMessageMap() {                              \
    typedef theClass<type_name> ThisClass;                                                         \
    typedef baseClass TheBaseClass;                                                                \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// Ends the table with an entry whose pointers are null. A registered-message entry also begins
// with four zeros, so the numbers alone do not mark the end. The map stores the address of the
// base's function, not its table, so a base map is built only when a search gets that far.
#define END_MESSAGE_MAP()                                                                   \
  {0, 0, 0, 0, nullptr, nullptr}};                                                          \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                       \
  }

// The fields of an entry are message, notification code, first id, last id, address of a
// message-number variable, and thunk. Plain window messages leave the middle ones 0 or null. The
// trailing comma belongs to the macro, so entries are written one after another without
// separators.
#define MC_AFX_ENTRY(msg, ...) {static_cast<UINT>(msg), 0, 0, 0, nullptr, MC_AFX_THUNK(__VA_ARGS__)},
// The coordinates are read as signed words, because a captured mouse can lie left of or above the
// window. An lParam of 0x0005FFF6 gives x = -10 and y = 5, where LOWORD would give x = 65526.
#define MC_AFX_MOUSE(msg, fn) \
  MC_AFX_ENTRY(msg, self_->fn(static_cast<UINT>(call_.wParam), CPoint(GET_X_LPARAM(call_.lParam), GET_Y_LPARAM(call_.lParam))); return TRUE;)
// The low word of lParam is the repeat count and the high word holds the key flags.
#define MC_AFX_KEY(msg, fn) \
  MC_AFX_ENTRY(msg, self_->fn(static_cast<UINT>(call_.wParam), LOWORD(call_.lParam), HIWORD(call_.lParam)); return TRUE;)
// For handlers without arguments or result: the message counts as handled, and *pResult keeps the
// value it had before the call.
#define MC_AFX_VOID(msg, fn) MC_AFX_ENTRY(msg, self_->fn(); return TRUE;)

// Window messages.
#define ON_WM_CREATE() \
  MC_AFX_ENTRY(WM_CREATE, *call_.pResult = self_->OnCreate(reinterpret_cast<LPCREATESTRUCT>(call_.lParam)); return TRUE;)
// Handler names are fixed by these macros. The call goes through a ThisClass pointer, so a handler
// inherited from a base class satisfies the entry too.
#define ON_WM_DESTROY() MC_AFX_VOID(WM_DESTROY, OnDestroy)
#define ON_WM_NCDESTROY() MC_AFX_VOID(WM_NCDESTROY, OnNcDestroy)
#define ON_WM_CLOSE() MC_AFX_VOID(WM_CLOSE, OnClose)
#define ON_WM_PAINT() MC_AFX_VOID(WM_PAINT, OnPaint)
#define ON_WM_NCPAINT() MC_AFX_VOID(WM_NCPAINT, OnNcPaint)
#define ON_WM_MOUSELEAVE() MC_AFX_VOID(WM_MOUSELEAVE, OnMouseLeave)
// Sizes are never negative, so unsigned words suffice here, unlike the signed position in
// ON_WM_MOVE.
#define ON_WM_SIZE() \
  MC_AFX_ENTRY(WM_SIZE, self_->OnSize(static_cast<UINT>(call_.wParam), LOWORD(call_.lParam), HIWORD(call_.lParam)); return TRUE;)
#define ON_WM_MOVE() \
  MC_AFX_ENTRY(WM_MOVE, self_->OnMove(GET_X_LPARAM(call_.lParam), GET_Y_LPARAM(call_.lParam)); return TRUE;)
// The answer goes back through pResult: nonzero tells the sender that the background has been
// erased.
#define ON_WM_ERASEBKGND() \
  MC_AFX_ENTRY(WM_ERASEBKGND, *call_.pResult = self_->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(call_.wParam))); return TRUE;)
// The handler's brush travels back as the message result. The kind of control comes from nCode,
// since the separate control-colour messages are folded into one number and the message itself no
// longer tells them apart.
#define ON_WM_CTLCOLOR()                                                                                      \
  MC_AFX_ENTRY(WM_CTLCOLOR, *call_.pResult = reinterpret_cast<LRESULT>(self_->OnCtlColor(                    \
                                CDC::FromHandle(reinterpret_cast<HDC>(call_.wParam)),                         \
                                CWnd::FromHandle(reinterpret_cast<HWND>(call_.lParam)), call_.nCode));        \
               return TRUE;)
// The struct belongs to the sender, so the handler must not keep the pointer after it returns.
#define ON_WM_DRAWITEM() \
  MC_AFX_ENTRY(WM_DRAWITEM, self_->OnDrawItem(static_cast<int>(call_.wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(call_.lParam)); return TRUE;)
// The handler answers by writing the item's size into the sender's struct, not through the result.
#define ON_WM_MEASUREITEM() \
  MC_AFX_ENTRY(WM_MEASUREITEM, self_->OnMeasureItem(static_cast<int>(call_.wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(call_.lParam)); return TRUE;)
#define ON_WM_DELETEITEM() \
  MC_AFX_ENTRY(WM_DELETEITEM, self_->OnDeleteItem(static_cast<int>(call_.wParam), reinterpret_cast<LPDELETEITEMSTRUCT>(call_.lParam)); return TRUE;)
// The timer id keeps its pointer width; narrowing it to UINT could cut off an id made from an
// address.
#define ON_WM_TIMER() MC_AFX_ENTRY(WM_TIMER, self_->OnTimer(static_cast<UINT_PTR>(call_.wParam)); return TRUE;)
// The low word is the scroll code and the high word the thumb position, which is therefore limited
// to 65535. A window's own scroll bar sends a null handle. The cast to CScrollBar is unchecked: a
// track bar sends this message too, so a handler should not assume the pointer's real class.
#define ON_WM_HSCROLL()                                                                                          \
  MC_AFX_ENTRY(WM_HSCROLL, self_->OnHScroll(LOWORD(call_.wParam), HIWORD(call_.wParam),                          \
                                            reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(call_.lParam)))); \
               return TRUE;)
// Splits its arguments just as ON_WM_HSCROLL does.
#define ON_WM_VSCROLL()                                                                                          \
  MC_AFX_ENTRY(WM_VSCROLL, self_->OnVScroll(LOWORD(call_.wParam), HIWORD(call_.wParam),                          \
                                            reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(call_.lParam)))); \
               return TRUE;)
// The mouse entries from here to ON_WM_MBUTTONDBLCLK pass client coordinates, with the button and
// modifier-key flags first.
#define ON_WM_MOUSEMOVE() MC_AFX_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() MC_AFX_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() MC_AFX_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() MC_AFX_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() MC_AFX_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() MC_AFX_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() MC_AFX_MOUSE(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() MC_AFX_MOUSE(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() MC_AFX_MOUSE(WM_MBUTTONUP, OnMButtonUp)
#define ON_WM_MBUTTONDBLCLK() MC_AFX_MOUSE(WM_MBUTTONDBLCLK, OnMButtonDblClk)
// The wheel distance is signed: a high word of 0xFF88 is 65416 unsigned, and -120 after the cast
// to short. The point is in screen coordinates, unlike that of the other mouse messages, and has
// to be converted before it is compared with client positions.
#define ON_WM_MOUSEWHEEL()                                                                                   \
  MC_AFX_ENTRY(WM_MOUSEWHEEL, *call_.pResult = self_->OnMouseWheel(LOWORD(call_.wParam),                    \
                                                                   static_cast<short>(HIWORD(call_.wParam)), \
                                                                   CPoint(GET_X_LPARAM(call_.lParam), GET_Y_LPARAM(call_.lParam))); \
               return TRUE;)
// For the key messages the first argument is a virtual-key code, while for ON_WM_CHAR it is a
// character.
#define ON_WM_KEYDOWN() MC_AFX_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() MC_AFX_KEY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() MC_AFX_KEY(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() MC_AFX_KEY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_SYSKEYUP() MC_AFX_KEY(WM_SYSKEYUP, OnSysKeyUp)
// The handler changes the limits in place, and the sender reads them after the call.
#define ON_WM_GETMINMAXINFO() \
  MC_AFX_ENTRY(WM_GETMINMAXINFO, self_->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(call_.lParam)); return TRUE;)
#define ON_WM_ENABLE() MC_AFX_ENTRY(WM_ENABLE, self_->OnEnable(static_cast<BOOL>(call_.wParam)); return TRUE;)
// The argument is the window that loses the focus; in ON_WM_KILLFOCUS it is the one that gains it.
// Either handle can be null, for example when the other window belongs to another thread.
#define ON_WM_SETFOCUS() \
  MC_AFX_ENTRY(WM_SETFOCUS, self_->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(call_.wParam))); return TRUE;)
#define ON_WM_KILLFOCUS() \
  MC_AFX_ENTRY(WM_KILLFOCUS, self_->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(call_.wParam))); return TRUE;)
#define ON_WM_GETDLGCODE() MC_AFX_ENTRY(WM_GETDLGCODE, *call_.pResult = self_->OnGetDlgCode(); return TRUE;)
// The system uses the low four bits of the command itself, and they are passed on here, so a
// handler has to mask with 0xFFF0 before comparing with an SC_ value.
#define ON_WM_SYSCOMMAND() \
  MC_AFX_ENTRY(WM_SYSCOMMAND, self_->OnSysCommand(static_cast<UINT>(call_.wParam), call_.lParam); return TRUE;)
// The icon handle is returned as the message result.
#define ON_WM_QUERYDRAGICON() \
  MC_AFX_ENTRY(WM_QUERYDRAGICON, *call_.pResult = reinterpret_cast<LRESULT>(self_->OnQueryDragIcon()); return TRUE;)
// The low word is the hit-test code and the high word the mouse message behind it. A nonzero
// answer ends the search for a cursor, so a handler that sets one returns TRUE.
#define ON_WM_SETCURSOR()                                                                                      \
  MC_AFX_ENTRY(WM_SETCURSOR, *call_.pResult = self_->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(call_.wParam)), \
                                                                 LOWORD(call_.lParam), HIWORD(call_.lParam));  \
               return TRUE;)
#define ON_WM_SHOWWINDOW() \
  MC_AFX_ENTRY(WM_SHOWWINDOW, self_->OnShowWindow(static_cast<BOOL>(call_.wParam), static_cast<UINT>(call_.lParam)); return TRUE;)
// The point is in screen coordinates and signed, since a monitor left of the primary one has
// negative x. The result is a hit-test code.
#define ON_WM_NCHITTEST() \
  MC_AFX_ENTRY(WM_NCHITTEST, *call_.pResult = self_->OnNcHitTest(CPoint(GET_X_LPARAM(call_.lParam), GET_Y_LPARAM(call_.lParam))); return TRUE;)
// The argument is the window that takes over the capture, not the one that loses it.
#define ON_WM_CAPTURECHANGED() \
  MC_AFX_ENTRY(WM_CAPTURECHANGED, self_->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(call_.lParam))); return TRUE;)
// The change has already happened here. In ON_WM_WINDOWPOSCHANGING it is still ahead, so a handler
// there can alter the struct to change the outcome.
#define ON_WM_WINDOWPOSCHANGED() \
  MC_AFX_ENTRY(WM_WINDOWPOSCHANGED, self_->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(call_.lParam)); return TRUE;)
#define ON_WM_WINDOWPOSCHANGING() \
  MC_AFX_ENTRY(WM_WINDOWPOSCHANGING, self_->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(call_.lParam)); return TRUE;)
// The low word is the activation state, and the high word is nonzero when the window is minimised.
// The other window's handle may be null.
#define ON_WM_ACTIVATE()                                                                              \
  MC_AFX_ENTRY(WM_ACTIVATE, self_->OnActivate(LOWORD(call_.wParam), CWnd::FromHandle(reinterpret_cast<HWND>(call_.lParam)), \
                                              static_cast<BOOL>(HIWORD(call_.wParam)));                \
               return TRUE;)

#define ON_WM_PASTE() MC_AFX_VOID(WM_PASTE, OnPaste)
// lParam is read as text in the build's TCHAR width, so sender and handler have to agree on it.
#define ON_WM_SETTEXT() \
  MC_AFX_ENTRY(WM_SETTEXT, *call_.pResult = self_->OnSetText(reinterpret_cast<LPCTSTR>(call_.lParam)); return TRUE;)
// The count is the buffer's size in characters including the terminator, and the result is the
// number copied without it.
#define ON_WM_GETTEXT()                                                                                   \
  MC_AFX_ENTRY(WM_GETTEXT, *call_.pResult = self_->OnGetText(static_cast<int>(call_.wParam),              \
                                                             reinterpret_cast<LPTSTR>(call_.lParam));      \
               return TRUE;)
// The length leaves out the terminator, so a caller allocates one more before asking for the text.
#define ON_WM_GETTEXTLENGTH() MC_AFX_ENTRY(WM_GETTEXTLENGTH, *call_.pResult = self_->OnGetTextLength(); return TRUE;)
// The low word is the action and the high word names the indicators it applies to.
#define ON_WM_UPDATEUISTATE() \
  MC_AFX_ENTRY(WM_UPDATEUISTATE, self_->OnUpdateUIState(LOWORD(call_.wParam), HIWORD(call_.wParam)); return TRUE;)

// Messages a parent hands back to the control that sent them.
#define ON_WM_CTLCOLOR_REFLECT()                                                                           \
  MC_AFX_ENTRY(WM_REFLECT_BASE + WM_CTLCOLOR,                                                              \
               const AFX_CTLCOLOR* ctl_ = reinterpret_cast<const AFX_CTLCOLOR*>(call_.lParam);             \
               *call_.pResult = reinterpret_cast<LRESULT>(self_->CtlColor(CDC::FromHandle(ctl_->hDC), ctl_->nCtlType)); \
               return TRUE;)
// Adding the base gives reflected messages numbers of their own: WM_DRAWITEM, 0x2B, becomes
// 0xBC2B. A control can thus tell its own drawing request from one sent by a child of its own. The
// control id is dropped, because the receiver is that control.
#define ON_WM_DRAWITEM_REFLECT() \
  MC_AFX_ENTRY(WM_REFLECT_BASE + WM_DRAWITEM, self_->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(call_.lParam)); return TRUE;)
// As with the direct message, the size goes back through the struct.
#define ON_WM_MEASUREITEM_REFLECT() \
  MC_AFX_ENTRY(WM_REFLECT_BASE + WM_MEASUREITEM, self_->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(call_.lParam)); return TRUE;)
#define ON_WM_DELETEITEM_REFLECT() \
  MC_AFX_ENTRY(WM_REFLECT_BASE + WM_DELETEITEM, self_->DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(call_.lParam)); return TRUE;)
// No scroll-bar pointer is passed, since the control being called is the one that scrolled.
#define ON_WM_HSCROLL_REFLECT() \
  MC_AFX_ENTRY(WM_REFLECT_BASE + WM_HSCROLL, self_->HScroll(LOWORD(call_.wParam), HIWORD(call_.wParam)); return TRUE;)
#define ON_WM_VSCROLL_REFLECT() \
  MC_AFX_ENTRY(WM_REFLECT_BASE + WM_VSCROLL, self_->VScroll(LOWORD(call_.wParam), HIWORD(call_.wParam)); return TRUE;)

// Any message: LRESULT handler(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn) \
  MC_AFX_ENTRY(message, *call_.pResult = (self_->*(memberFxn))(call_.wParam, call_.lParam); return TRUE;)
// A message whose number is read from the variable at each dispatch (RegisterWindowMessage).
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn)                                        \
  {0, 0, 0, 0, &(nMessageVariable),                                                              \
   MC_AFX_THUNK(*call_.pResult = (self_->*(memberFxn))(call_.wParam, call_.lParam); return TRUE;)},

// Commands (menus, accelerators, BN_CLICKED) and control notifications.
#define ON_COMMAND(id, memberFxn) \
  {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id), nullptr, MC_AFX_THUNK((self_->*(memberFxn))(); return TRUE;)},
// The handler gets the command id, and its return value becomes the entry's answer, so FALSE
// leaves the command unhandled. One handler can serve several ids this way.
#define ON_COMMAND_EX(id, memberFxn)                                     \
  {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id), nullptr, \
   MC_AFX_THUNK(return (self_->*(memberFxn))(call_.nID);)},
// Both ends belong to the range. With 100 and 103, command 102 calls the handler with 102.
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                             \
  {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, \
   MC_AFX_THUNK((self_->*(memberFxn))(call_.nID); return TRUE;)},
// Matches one notification code from one control. The handler gets no arguments, so it has to know
// which control it serves.
#define ON_CONTROL(wNotifyCode, id, memberFxn)                                                  \
  {WM_COMMAND, static_cast<UINT>(wNotifyCode), static_cast<UINT>(id), static_cast<UINT>(id), nullptr, \
   MC_AFX_THUNK((self_->*(memberFxn))(); return TRUE;)},
// The code has to match as well as the id, and the handler is told which control of the range sent
// it.
#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn)                                        \
  {WM_COMMAND, static_cast<UINT>(wNotifyCode), static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, \
   MC_AFX_THUNK((self_->*(memberFxn))(call_.nID); return TRUE;)},
// BN_CLICKED is 0, the same as CN_COMMAND, so this entry equals an ON_COMMAND entry for the same
// id. A button and a menu item that share an id therefore reach the same handler.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
// Sent after the edit control has redrawn its text, while the update notification below comes
// before the redraw.
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
// Notification codes are unique only within one kind of control: CBN_SELCHANGE and LBN_SELCHANGE
// are both 1. The control id is what separates them, so it has to be unique within the parent.
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(CBN_DBLCLK, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_EDITUPDATE(id, memberFxn) ON_CONTROL(CBN_EDITUPDATE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
// Tells that the choice in the list was accepted; the cancel form below tells that it is to be
// ignored.
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_SELENDCANCEL(id, memberFxn) ON_CONTROL(CBN_SELENDCANCEL, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
// STN_CLICKED is 0 too, so it matches like a plain command. A static control sends it only with
// the SS_NOTIFY style.
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_STN_DBLCLK(id, memberFxn) ON_CONTROL(STN_DBLCLK, id, memberFxn)

// WM_NOTIFY: void handler(NMHDR*, LRESULT*); the range form gets the id first; the _EX form returns
// whether it handled the notification.
#define MC_AFX_NOTIFY_ARGS reinterpret_cast<NMHDR*>(static_cast<AFX_NOTIFY*>(call_.pExtra)->pNMHDR), \
                           static_cast<AFX_NOTIFY*>(call_.pExtra)->pResult
// MC_AFX_NOTIFY_ARGS expands to two arguments, the notification header and the result pointer,
// both taken from the AFX_NOTIFY behind pExtra. The handler writes its result through that
// pointer. Common-control codes are negative, and the cast keeps them matching as UINT: NM_CLICK,
// -2, is stored as 0xFFFFFFFE.
#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                                  \
  {WM_NOTIFY, static_cast<UINT>(wNotifyCode), static_cast<UINT>(id), static_cast<UINT>(id), nullptr, \
   MC_AFX_THUNK((self_->*(memberFxn))(MC_AFX_NOTIFY_ARGS); return TRUE;)},
// The id comes first because the handler serves every control from id to idLast, both included.
#define ON_NOTIFY_RANGE(wNotifyCode, id, idLast, memberFxn)                                        \
  {WM_NOTIFY, static_cast<UINT>(wNotifyCode), static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, \
   MC_AFX_THUNK((self_->*(memberFxn))(call_.nID, MC_AFX_NOTIFY_ARGS); return TRUE;)},
// Here the handler decides: FALSE reports the notification as not handled, even if a result was
// written.
#define ON_NOTIFY_EX(wNotifyCode, id, memberFxn)                                               \
  {WM_NOTIFY, static_cast<UINT>(wNotifyCode), static_cast<UINT>(id), static_cast<UINT>(id), nullptr, \
   MC_AFX_THUNK(return (self_->*(memberFxn))(call_.nID, MC_AFX_NOTIFY_ARGS);)},

// Notifications a control handles itself: void handler() / void handler(NMHDR*, LRESULT*). With the
// _EX forms a handler answering FALSE lets the parent handle the notification too.
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn)                                  \
  {WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(wNotifyCode), 0, 0, nullptr, \
   MC_AFX_THUNK((self_->*(memberFxn))(); return TRUE;)},
// The ids are 0 because the entry sits in the map of the sending control itself. The message
// number is 0xBC00 + 0x111 = 0xBD11, so commands from the control's own children do not match.
#define ON_CONTROL_REFLECT_EX(wNotifyCode, memberFxn)                               \
  {WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(wNotifyCode), 0, 0, nullptr, \
   MC_AFX_THUNK(return (self_->*(memberFxn))();)},
// Always reports the notification as handled, so the parent does not get its turn.
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)                                  \
  {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(wNotifyCode), 0, 0, nullptr, \
   MC_AFX_THUNK((self_->*(memberFxn))(MC_AFX_NOTIFY_ARGS); return TRUE;)},
// The handler's answer is passed on unchanged. TRUE keeps the notification in the control; a
// handler that only observes returns FALSE.
#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn)                               \
  {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(wNotifyCode), 0, 0, nullptr, \
   MC_AFX_THUNK(return (self_->*(memberFxn))(MC_AFX_NOTIFY_ARGS);)},
