/*
 * Runs a button window as a small state machine drawn entirely in code. Proc routes messages to
 * Handle, which keeps the check, pushed and focus bits together in state_ and asks for a repaint
 * when one changes what is shown. A press by mouse or space bar captures the mouse and sets the
 * pushed bit; a release that still finds that bit set goes through Click, which updates the check
 * before telling the parent. Paint picks a painter from the kind held in the window style, so a
 * style change takes effect at the next paint.
 */
#include "ButtonControl.h"

#include <string>

#include "ControlPaint.h"

namespace mc::controls {

namespace {
std::wstring TextOf(HWND hwnd) {
  // The extra character leaves room for the terminator that GetWindowTextW writes, and the resize
  // then cuts the string to the characters copied. For "OK" the buffer is 3, the call returns 2
  // and the result has size 2. A window without text gives an empty string.
  std::wstring text(GetWindowTextLengthW(hwnd) + 1, L'\0');
  text.resize(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size())));
  return text;
}

// Side in pixels of the square that holds the check box or the radio circle; the text offset in
// PaintCheck follows from it.
constexpr int kCheckSize = 13;
}  // namespace

void ButtonControl::Register() {
  WNDCLASSEXW wc{sizeof(wc)};
  // CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive at all. The two redraw styles repaint the
  // whole window on a size change, which centred labels and frames need.
  wc.style = CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
  wc.lpfnWndProc = Proc;
  wc.cbWndExtra = sizeof(void*);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = WC_BUTTONW;
  RegisterClassExW(&wc);
}

LRESULT CALLBACK ButtonControl::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DispatchToState<ButtonControl>(
      hwnd, msg, wParam, lParam, [](HWND h) { return new ButtonControl(h); },
      [](ButtonControl* self, UINT m, WPARAM w, LPARAM l) { return self->Handle(m, w, l); });
}

// The kind sits in the low style bits and is read afresh on each call, so nothing has to be kept
// in step when BM_SETSTYLE changes it.
UINT ButtonControl::Type() const { return GetWindowLongW(hwnd_, GWL_STYLE) & BS_TYPEMASK; }

bool ButtonControl::Checkable() const {
  switch (Type()) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE:
      return true;
    default:
      return false;
  }
}

void ButtonControl::Redraw() { InvalidateRect(hwnd_, nullptr, TRUE); }

// The early return keeps a drag from repainting on each mouse move; only crossing the edge of the
// button changes the bit.
void ButtonControl::SetPushed(bool pushed) {
  if (((state_ & BST_PUSHED) != 0) == pushed) return;
  state_ = pushed ? (state_ | BST_PUSHED) : (state_ & ~BST_PUSHED);
  Redraw();
}

// What a click does: automatic kinds change their check, then the parent hears BN_CLICKED.
void ButtonControl::Click() {
  // The check is set by message and not by writing state_, so BM_SETCHECK applies its own rules,
  // such as moving the tab stop. It is done before BN_CLICKED, so a handler that asks for the
  // check gets the new one. Kinds that are not automatic fall to the default case, and the parent
  // has to set their check itself.
  switch (Type()) {
    case BS_AUTOCHECKBOX:
      SendMessageW(hwnd_, BM_SETCHECK, (state_ & BST_CHECKED) ? BST_UNCHECKED : BST_CHECKED, 0);
      break;
    case BS_AUTO3STATE: {
      // Masking drops the pushed and focus bits so that the comparison sees the check alone.
      // Clicks cycle from unchecked to checked to indeterminate and back to unchecked.
      UINT check = state_ & (BST_CHECKED | BST_INDETERMINATE);
      UINT next = check == BST_UNCHECKED ? BST_CHECKED : check == BST_CHECKED ? BST_INDETERMINATE : BST_UNCHECKED;
      SendMessageW(hwnd_, BM_SETCHECK, next, 0);
      break;
    }
    case BS_AUTORADIOBUTTON: {
      // The other automatic radio buttons of the group are cleared.
      HWND parent = GetParent(hwnd_);
      // Walks back to the sibling that carries WS_GROUP, or to the first sibling if none does.
      // With A (WS_GROUP), B, C and D (WS_GROUP), a click on C goes back to A, clears A and B,
      // skips C and stops at D.
      HWND first = hwnd_;
      while (!(GetWindowLongW(first, GWL_STYLE) & WS_GROUP)) {
        HWND prev = GetWindow(first, GW_HWNDPREV);
        if (!prev) break;
        first = prev;
      }
      for (HWND w = first; w; w = GetWindow(w, GW_HWNDNEXT)) {
        // The first window normally carries WS_GROUP itself, so it must be exempt or the loop
        // would end before clearing anything.
        if (w != first && (GetWindowLongW(w, GWL_STYLE) & WS_GROUP)) break;
        if (w == hwnd_ || GetParent(w) != parent) continue;
        // The low style bits mean something else in other window classes, so the sibling is first
        // asked whether it is a radio button, and only then is its type compared.
        if (SendMessageW(w, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON &&
            (GetWindowLongW(w, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
          SendMessageW(w, BM_SETCHECK, BST_UNCHECKED, 0);
      }
      SendMessageW(hwnd_, BM_SETCHECK, BST_CHECKED, 0);
      break;
    }
    default:
      break;
  }
  NotifyParent(hwnd_, BN_CLICKED);
}

LRESULT ButtonControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  const DWORD style = GetWindowLongW(hwnd_, GWL_STYLE);
  switch (msg) {
    // The dialog manager uses these codes to move the default button and to handle arrow keys.
    // Click relies on them too: a radio button that did not answer DLGC_RADIOBUTTON would not be
    // cleared with its group.
    case WM_GETDLGCODE:
      switch (Type()) {
        case BS_DEFPUSHBUTTON:
          return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON:
        case BS_OWNERDRAW:
          return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
          return DLGC_RADIOBUTTON;
        case BS_GROUPBOX:
          return DLGC_STATIC;
        default:
          return DLGC_BUTTON;
      }
    case WM_NCHITTEST:
      // A group box lets the mouse through to the windows beneath it, since it usually surrounds
      // other controls.
      if (Type() == BS_GROUPBOX) return HTTRANSPARENT;
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
    case WM_ENABLE:
    case WM_SETTEXT: {
      // The default handling comes first because it stores the new text, which the repaint then
      // reads back.
      LRESULT r = DefWindowProcW(hwnd_, msg, wParam, lParam);
      Redraw();
      return r;
    }
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) Redraw();
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_ERASEBKGND:
      return 1;  // painted whole in WM_PAINT
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // A DC in wParam belongs to the sender, who wants the button drawn into it. BeginPaint and
      // EndPaint are then both skipped, as ps is filled only by BeginPaint.
      HDC dc = wParam ? reinterpret_cast<HDC>(wParam) : BeginPaint(hwnd_, &ps);
      Paint(dc);
      if (!wParam) EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      // Radio and owner-draw buttons report the double click; the others take it as a second press.
      if (Type() == BS_RADIOBUTTON || Type() == BS_AUTORADIOBUTTON || Type() == BS_OWNERDRAW ||
          (style & BS_NOTIFY)) {
        NotifyParent(hwnd_, BN_DOUBLECLICKED);
        return 0;
      }
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      if (Type() == BS_GROUPBOX) return 0;
      // The capture keeps moves and the release coming here even when the pointer leaves the
      // button, and WM_LBUTTONUP treats it as proof that the press began here.
      SetCapture(hwnd_);
      SetFocus(hwnd_);
      SetPushed(true);
      return 0;
    case WM_MOUSEMOVE:
      // Dragging out lifts the button and dragging back in pushes it again. Moves are ignored
      // during a space bar press, which also holds the capture but does not depend on where the
      // pointer is.
      if (GetCapture() == hwnd_ && !spacePressed_) {
        RECT client;
        GetClientRect(hwnd_, &client);
        SetPushed(PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
      }
      return 0;
    case WM_LBUTTONUP: {
      if (GetCapture() != hwnd_) return 0;
      // Read before the bit is cleared, because both SetPushed and the WM_CAPTURECHANGED sent by
      // ReleaseCapture reset it. The click comes last, when the button is already up and the mouse
      // is free for whatever the parent does.
      const bool wasPushed = state_ & BST_PUSHED;
      RECT client;
      GetClientRect(hwnd_, &client);
      const bool inside = PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      SetPushed(false);
      ReleaseCapture();
      if (wasPushed && inside && IsWindow(hwnd_)) Click();
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing the capture abandons the press: with both flags cleared, a later button-up or
      // key-up finds nothing to finish and no click follows.
      if (reinterpret_cast<HWND>(lParam) != hwnd_) {
        spacePressed_ = false;
        SetPushed(false);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && Type() != BS_GROUPBOX) {
        // A held key repeats WM_KEYDOWN, so the flag lets only the first one start the press. The
        // click itself waits for WM_KEYUP.
        if (!spacePressed_) {
          spacePressed_ = true;
          SetCapture(hwnd_);
          SetPushed(true);
        }
        return 0;
      }
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
    case WM_KEYUP:
      if (wParam == VK_SPACE && spacePressed_) {
        spacePressed_ = false;
        const bool wasPushed = state_ & BST_PUSHED;
        SetPushed(false);
        ReleaseCapture();
        if (wasPushed && IsWindow(hwnd_)) Click();
        return 0;
      }
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
    case WM_SETFOCUS:
      state_ |= BST_FOCUS;
      Redraw();
      if (style & BS_NOTIFY) NotifyParent(hwnd_, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      state_ &= ~BST_FOCUS;
      // Releasing the capture sends WM_CAPTURECHANGED at once, which also clears spacePressed_, so
      // letting go of the space bar after the focus has moved does not click.
      if (GetCapture() == hwnd_) ReleaseCapture();
      SetPushed(false);
      Redraw();
      if (style & BS_NOTIFY) NotifyParent(hwnd_, BN_KILLFOCUS);
      return 0;
    case BM_GETCHECK:
      return Checkable() ? state_ & (BST_CHECKED | BST_INDETERMINATE) : BST_UNCHECKED;
    case BM_SETCHECK: {
      if (!Checkable()) return 0;
      // Only the check bits are taken from the sender, so the pushed and focus bits survive. A
      // two-state button has no indeterminate state and shows it as checked.
      UINT check = static_cast<UINT>(wParam) & (BST_CHECKED | BST_INDETERMINATE);
      if (check == BST_INDETERMINATE && Type() != BS_3STATE && Type() != BS_AUTO3STATE) check = BST_CHECKED;
      if ((state_ & (BST_CHECKED | BST_INDETERMINATE)) != check) {
        state_ = (state_ & ~(BST_CHECKED | BST_INDETERMINATE)) | check;
        Redraw();
      }
      // A checked radio button becomes the group's tab stop.
      if (Type() == BS_RADIOBUTTON || Type() == BS_AUTORADIOBUTTON) {
        DWORD s = GetWindowLongW(hwnd_, GWL_STYLE);
        // Unchecking takes the tab stop away again, so when Click clears a group the buttons it
        // unchecks drop out of the tab order.
        SetWindowLongW(hwnd_, GWL_STYLE, check ? (s | WS_TABSTOP) : (s & ~WS_TABSTOP));
      }
      return 0;
    }
    case BM_GETSTATE:
      return state_;
    case BM_SETSTATE:
      SetPushed(wParam != 0);
      return 0;
    case BM_SETSTYLE:
      // Only the low 16 bits, the button's own styles, are replaced. The window styles above them,
      // such as WS_GROUP, WS_TABSTOP and WS_VISIBLE, are kept.
      SetWindowLongW(hwnd_, GWL_STYLE, (style & ~0xFFFF) | (static_cast<DWORD>(wParam) & 0xFFFF));
      if (lParam) Redraw();
      return 0;
    case BM_CLICK:
      // Runs the click directly, without the pushed look, the focus change or the capture of a
      // real press. A disabled button ignores it.
      if (IsWindowEnabled(hwnd_)) Click();
      return 0;
    case BM_GETIMAGE:
      return reinterpret_cast<LRESULT>(image_);
    case BM_SETIMAGE: {
      // The previous handle goes back to the sender and is not deleted here.
      HANDLE old = image_;
      image_ = reinterpret_cast<HANDLE>(lParam);
      Redraw();
      return reinterpret_cast<LRESULT>(old);
    }
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

void ButtonControl::Paint(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  // The painters change the font, brushes, pens, text colour and background mode freely; RestoreDC
  // puts them all back, which matters when the DC came from the sender of WM_PAINT.
  const int saved = SaveDC(dc);
  SelectObject(dc, ControlFont(font_));
  switch (Type()) {
    case BS_OWNERDRAW:
      PaintOwnerDraw(dc, client);
      break;
    case BS_GROUPBOX:
      PaintGroup(dc, client);
      break;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
      if (GetWindowLongW(hwnd_, GWL_STYLE) & BS_PUSHLIKE)
        PaintPush(dc, client);
      else
        PaintCheck(dc, client, false);
      break;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      if (GetWindowLongW(hwnd_, GWL_STYLE) & BS_PUSHLIKE)
        PaintPush(dc, client);
      else
        PaintCheck(dc, client, true);
      break;
    default:
      PaintPush(dc, client);
      break;
  }
  RestoreDC(dc, saved);
}

void ButtonControl::PaintOwnerDraw(HDC dc, const RECT& client) {
  HBRUSH face = ControlBrush(hwnd_, dc, WM_CTLCOLORBTN);
  // The background is filled before the parent draws, so a parent that paints only part of the
  // button leaves no stale pixels. SendMessageW returns after the drawing is done, so the
  // structure can live on the stack.
  FillRect(dc, &client, face);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_BUTTON;
  item.CtlID = GetDlgCtrlID(hwnd_);
  item.itemAction = ODA_DRAWENTIRE;
  item.itemState = ((state_ & BST_PUSHED) ? ODS_SELECTED : 0) | ((state_ & BST_FOCUS) ? ODS_FOCUS : 0) |
                   (IsWindowEnabled(hwnd_) ? 0 : ODS_DISABLED);
  item.hwndItem = hwnd_;
  item.hDC = dc;
  item.rcItem = client;
  if (HWND parent = GetParent(hwnd_))
    SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
}

void ButtonControl::PaintPush(HDC dc, const RECT& client) {
  ControlBrush(hwnd_, dc, WM_CTLCOLORBTN);
  RECT r = client;
  // A push-like check box or radio button stays sunken while it is checked, not only while it is
  // held down.
  const bool pushed = (state_ & BST_PUSHED) || (Checkable() && (state_ & BST_CHECKED));
  if (Type() == BS_DEFPUSHBUTTON) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  // A plain button shows a press as a flat face in a one-pixel shadow frame, while checkable ones
  // use a sunken edge. Either way r ends up as the inner area in which the label is centred.
  if (pushed && !Checkable()) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    InflateRect(&r, -1, -1);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  } else {
    DrawEdge(dc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
  }
  RECT text = r;
  if (pushed) OffsetRect(&text, 1, 1);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd_) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  std::wstring label = TextOf(hwnd_);
  const DWORD style = GetWindowLongW(hwnd_, GWL_STYLE);
  UINT format = DT_CENTER | DT_VCENTER | ((style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE);
  // BS_CENTER is the left and right bits together, so it serves as the mask here. With neither bit
  // or with both set the label stays centred.
  if ((style & BS_CENTER) == BS_LEFT) format = (format & ~DT_CENTER) | DT_LEFT;
  if ((style & BS_CENTER) == BS_RIGHT) format = (format & ~DT_CENTER) | DT_RIGHT;
  if (image_ && (style & BS_BITMAP)) {
    BITMAP bm{};
    GetObjectW(image_, sizeof(bm), &bm);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, image_);
    const int x = text.left + (text.right - text.left - bm.bmWidth) / 2;
    const int y = text.top + (text.bottom - text.top - bm.bmHeight) / 2;
    BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    // The bitmap is selected out again before the memory DC goes, so that image_ is free for use
    // in another DC.
    SelectObject(mem, old);
    DeleteDC(mem);
  } else {
    DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &text, format);
  }
  if (state_ & BST_FOCUS) {
    RECT focus = client;
    InflateRect(&focus, -4, -4);
    DrawFocusRect(dc, &focus);
  }
}

void ButtonControl::PaintCheck(HDC dc, const RECT& client, bool radio) {
  HBRUSH background = ControlBrush(hwnd_, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &client, background);
  const DWORD style = GetWindowLongW(hwnd_, GWL_STYLE);
  const bool leftText = style & BS_LEFTTEXT;
  // Centres the box vertically: in a client area 20 high, (20 - 13) / 2 gives a top of 3 and a
  // bottom of 16. With BS_LEFTTEXT the box moves to the right edge and the text takes the left.
  const int top = client.top + (client.bottom - client.top - kCheckSize) / 2;
  RECT box{leftText ? client.right - kCheckSize : client.left, top, 0, top + kCheckSize};
  box.right = box.left + kCheckSize;
  const bool pushed = state_ & BST_PUSHED;
  const UINT check = state_ & (BST_CHECKED | BST_INDETERMINATE);
  if (radio) {
    SelectObject(dc, GetSysColorBrush(pushed ? COLOR_BTNFACE : COLOR_WINDOW));
    SelectObject(dc, CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
    Ellipse(dc, box.left, box.top, box.right, box.bottom);
    // A pen must not be deleted while it is selected, so the stock pen goes in first and
    // SelectObject returns the created one for deletion.
    DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
    if (check) {
      SelectObject(dc, GetSysColorBrush(COLOR_WINDOWTEXT));
      SelectObject(dc, GetStockObject(NULL_PEN));
      Ellipse(dc, box.left + 4, box.top + 4, box.right - 3, box.bottom - 3);
    }
  } else {
    RECT inner = box;
    DrawEdge(dc, &inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    FillRect(dc, &inner, GetSysColorBrush(pushed || check == BST_INDETERMINATE ? COLOR_BTNFACE : COLOR_WINDOW));
    if (check) {
      // The tick: a 7 x 7 mark three pixels thick.
      HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(check == BST_INDETERMINATE ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT));
      HGDIOBJ old = SelectObject(dc, pen);
      // EDGE_SUNKEN takes two pixels on each side, leaving 9 x 9 inside. The first stroke runs
      // from (1,3) through (3,5) and up to (7,1), because LineTo leaves out its end point (8,0).
      // The next two strokes lie one and two pixels lower, which fills rows 1 to 7.
      for (int i = 0; i < 3; ++i) {
        MoveToEx(dc, inner.left + 1, inner.top + 3 + i, nullptr);
        LineTo(dc, inner.left + 3, inner.top + 5 + i);
        LineTo(dc, inner.left + 8, inner.top + i);
      }
      SelectObject(dc, old);
      DeleteObject(pen);
    }
  }
  RECT text = client;
  if (leftText)
    text.right = box.left - 4;
  else
    text.left = box.right + 4;
  SetBkMode(dc, TRANSPARENT);
  // An enabled button keeps the text colour already in the DC; only the disabled look overrides
  // it.
  if (!IsWindowEnabled(hwnd_)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  std::wstring label = TextOf(hwnd_);
  UINT format = DT_VCENTER | ((style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE);
  DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &text, format);
  if ((state_ & BST_FOCUS) && !label.empty()) {
    RECT measure = text;
    DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &measure, format | DT_CALCRECT);
    measure.top = text.top + (text.bottom - text.top - (measure.bottom - measure.top)) / 2;
    measure.bottom = measure.top + (measure.bottom - measure.top);
    InflateRect(&measure, 1, 1);
    IntersectRect(&measure, &measure, &client);
    DrawFocusRect(dc, &measure);
  }
}

void ButtonControl::PaintGroup(HDC dc, const RECT& client) {
  HBRUSH background = ControlBrush(hwnd_, dc, WM_CTLCOLORSTATIC);
  std::wstring label = TextOf(hwnd_);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  RECT frame = client;
  // The frame starts at half the text height so that its top line runs through the middle of the
  // label. BF_RECT without BF_MIDDLE draws the edge alone and leaves the inside as it is.
  frame.top += tm.tmHeight / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (label.empty()) return;
  SIZE extent{};
  GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &extent);
  // The filled strip interrupts the frame line behind the label, so it has to come after DrawEdge.
  // It leaves two pixels on each side of the text: a label 40 wide fills 8 to 52 and is drawn from
  // 10 to 50. The strip stops short of the right edge, so a long label is cut off there.
  RECT text{client.left + 8, client.top, client.left + 8 + extent.cx + 4, client.top + tm.tmHeight};
  if (text.right > client.right - 1) text.right = client.right - 1;
  FillRect(dc, &text, background);
  SetBkMode(dc, TRANSPARENT);
  if (!IsWindowEnabled(hwnd_)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  InflateRect(&text, -2, 0);
  DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &text, DT_SINGLELINE | DT_LEFT | DT_TOP);
}

}  // namespace mc::controls
