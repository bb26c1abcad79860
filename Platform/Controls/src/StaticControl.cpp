/*
 * Shows text, a filled or framed rectangle, an etched line, an image, or whatever the parent draws
 * on request. Messages reach Handle through a per-window object; Handle stores a new font or
 * image, or lets the system store text, and then invalidates, so the drawing itself waits for
 * WM_PAINT and Paint. Both read the style bits afresh from the window on each call, so no copy of
 * them has to be kept in step. Font and image are borrowed handles that this code never deletes.
 */
#include "StaticControl.h"

#include <string>

#include "ControlPaint.h"

namespace mc::controls {

void StaticControl::Register() {
  WNDCLASSEXW wc{sizeof(wc)};
  // CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive at all; without it a second click would come
  // as another WM_LBUTTONDOWN.
  wc.style = CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS;
  wc.lpfnWndProc = Proc;
  wc.cbWndExtra = sizeof(void*);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = WC_STATICW;
  RegisterClassExW(&wc);
}

LRESULT CALLBACK StaticControl::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DispatchToState<StaticControl>(
      hwnd, msg, wParam, lParam, [](HWND h) { return new StaticControl(h); },
      [](StaticControl* self, UINT m, WPARAM w, LPARAM l) { return self->Handle(m, w, l); });
}

LRESULT StaticControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  const DWORD style = GetWindowLongW(hwnd_, GWL_STYLE);
  switch (msg) {
    case WM_NCHITTEST:
      // Without SS_NOTIFY the mouse passes through to the window beneath, so clicks on a plain
      // label reach whatever lies under it.
      return (style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_SETTEXT:
    case WM_ENABLE: {
      // The default procedure runs first so that the new text or enabled state is already in place
      // when the repaint reads it.
      LRESULT r = DefWindowProcW(hwnd_, msg, wParam, lParam);
      InvalidateRect(hwnd_, nullptr, TRUE);
      if (msg == WM_ENABLE && (style & SS_NOTIFY))
        NotifyParent(hwnd_, wParam ? STN_ENABLE : STN_DISABLE);
      return r;
    }
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(wParam);
      // The low word of lParam says whether to redraw now; if it is zero, the new font shows at
      // the next paint.
      if (LOWORD(lParam)) InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_LBUTTONDOWN:
      if (style & SS_NOTIFY) NotifyParent(hwnd_, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (style & SS_NOTIFY) NotifyParent(hwnd_, STN_DBLCLK);
      return 0;
    case STM_SETIMAGE:
    case STM_SETICON: {
      // The previous handle goes back to the caller, who can then free it; it is not destroyed
      // here.
      HANDLE old = image_;
      // The two messages carry the handle in different parameters. The image type that
      // STM_SETIMAGE passes in wParam is not kept: the style decides in Paint how the handle is
      // drawn.
      image_ = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wParam : lParam);
      InvalidateRect(hwnd_, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(image_);
    case WM_ERASEBKGND:
      // Claims the erase without drawing, which avoids flicker; the branches of Paint that need a
      // background fill it themselves.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // A nonzero wParam is taken as a device context supplied by the sender. BeginPaint and
      // EndPaint must then both be skipped, as ps is never filled in.
      HDC dc = wParam ? reinterpret_cast<HDC>(wParam) : BeginPaint(hwnd_, &ps);
      Paint(dc);
      if (!wParam) EndPaint(hwnd_, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

void StaticControl::Paint(HDC dc) {
  const DWORD style = GetWindowLongW(hwnd_, GWL_STYLE);
  RECT client;
  GetClientRect(hwnd_, &client);
  // Font, text colour and background mode change below, and an owner-drawing parent may change
  // more. RestoreDC undoes it all, which matters when the context belongs to the sender.
  const int saved = SaveDC(dc);
  SelectObject(dc, ControlFont(font_));
  // The type is one number held in the low style bits, not a set of flags, so it is compared as a
  // whole.
  const UINT type = style & SS_TYPEMASK;
  switch (type) {
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT:
      FillRect(dc, &client,
               GetSysColorBrush(type == SS_BLACKRECT ? COLOR_3DDKSHADOW : type == SS_GRAYRECT ? COLOR_BTNSHADOW
                                                                                              : COLOR_BTNHIGHLIGHT));
      break;
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME:
      FrameRect(dc, &client,
                GetSysColorBrush(type == SS_BLACKFRAME  ? COLOR_3DDKSHADOW
                                 : type == SS_GRAYFRAME ? COLOR_BTNSHADOW
                                                        : COLOR_BTNHIGHLIGHT));
      break;
    case SS_ETCHEDHORZ: {
      // Only a strip two pixels high at the top is drawn, however tall the window is.
      RECT line{client.left, client.top, client.right, client.top + 2};
      DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP | BF_BOTTOM);
      break;
    }
    case SS_ETCHEDVERT: {
      RECT line{client.left, client.top, client.left + 2, client.bottom};
      DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT | BF_RIGHT);
      break;
    }
    case SS_ETCHEDFRAME:
      DrawEdge(dc, &client, EDGE_ETCHED, BF_RECT);
      break;
    case SS_OWNERDRAW: {
      DRAWITEMSTRUCT item{};
      item.CtlType = ODT_STATIC;
      item.CtlID = GetDlgCtrlID(hwnd_);
      item.itemAction = ODA_DRAWENTIRE;
      item.itemState = IsWindowEnabled(hwnd_) ? 0 : ODS_DISABLED;
      item.hwndItem = hwnd_;
      item.hDC = dc;
      item.rcItem = client;
      // The item can live on the stack because SendMessageW returns only after the parent has
      // handled it.
      if (HWND parent = GetParent(hwnd_))
        SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
      break;
    }
    case SS_BITMAP: {
      FillRect(dc, &client, ControlBrush(hwnd_, dc, WM_CTLCOLORSTATIC));
      BITMAP bm{};
      // GetObjectW returns 0 when the handle is not a bitmap, and then only the background is
      // drawn.
      if (image_ && GetObjectW(image_, sizeof(bm), &bm)) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, image_);
        int x = client.left, y = client.top;
        // A 40 pixel wide bitmap in a 100 pixel client starts at x = 30; one of 140 starts at -20
        // and is cut equally on both sides.
        if (style & SS_CENTERIMAGE) {
          x += (client.right - client.left - bm.bmWidth) / 2;
          y += (client.bottom - client.top - bm.bmHeight) / 2;
        }
        BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        // The bitmap must leave the memory context before that is deleted, since a bitmap can be
        // selected into only one context at a time.
        SelectObject(mem, old);
        DeleteDC(mem);
      }
      break;
    }
    case SS_ICON:
      FillRect(dc, &client, ControlBrush(hwnd_, dc, WM_CTLCOLORSTATIC));
      // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size.
      if (image_) DrawIconEx(dc, 0, 0, static_cast<HICON>(image_), 0, 0, 0, nullptr, DI_NORMAL);
      break;
    default: {
      HBRUSH background = ControlBrush(hwnd_, dc, WM_CTLCOLORSTATIC);
      if (type != SS_SIMPLE) FillRect(dc, &client, background);
      // One extra character leaves room for the terminating null; the string is then cut to the
      // count copied, so "OK" uses a buffer of 3 and ends at length 2.
      std::wstring text(GetWindowTextLengthW(hwnd_) + 1, L'\0');
      text.resize(GetWindowTextW(hwnd_, text.data(), static_cast<int>(text.size())));
      UINT format = DT_EXPANDTABS;
      if (type == SS_CENTER) format |= DT_CENTER | DT_WORDBREAK;
      else if (type == SS_RIGHT) format |= DT_RIGHT | DT_WORDBREAK;
      else if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) format |= DT_LEFT | DT_SINGLELINE;
      else format |= DT_LEFT | DT_WORDBREAK;
      if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
      // DT_VCENTER works only together with DT_SINGLELINE, so word breaking has to go and long
      // text stays on one line.
      if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
      if (style & SS_ENDELLIPSIS) format |= DT_END_ELLIPSIS;
      if (type != SS_SIMPLE) SetBkMode(dc, TRANSPARENT);
      // Set after ControlBrush, so the disabled grey wins over a text colour put on the context
      // there.
      if (!IsWindowEnabled(hwnd_)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, format);
      break;
    }
  }
  if (style & SS_SUNKEN) {
    RECT edge;
    GetClientRect(hwnd_, &edge);
    DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
  }
  RestoreDC(dc, saved);
}

}  // namespace mc::controls
