#include "CPropertyFrameTabs.h"

#include <Controls/CommCtrl.h>
#include <Gdi/WinGdi.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kPadding = 6;    // pixels beside a title
constexpr int kRaise = 2;      // the selected tab stands this much higher

struct TabsState {
  std::vector<std::wstring> titles;
  int selected = -1;
  HFONT font = nullptr;
};

TabsState* StateOf(HWND hwnd) { return reinterpret_cast<TabsState*>(GetWindowLongPtrW(hwnd, 0)); }

// Widths follow the titles in the strip's font.
std::vector<RECT> Layout(HWND hwnd, const TabsState& state) {
  std::vector<RECT> rects;
  RECT client = {};
  GetClientRect(hwnd, &client);
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = state.font ? SelectObject(dc, state.font) : nullptr;
  int x = 0;
  for (size_t i = 0; i < state.titles.size(); ++i) {
    SIZE text = {};
    GetTextExtentPoint32W(dc, state.titles[i].c_str(), static_cast<int>(state.titles[i].size()), &text);
    // The selected tab reaches down over the top edge of the pages' frame, the others end above it.
    bool selected = static_cast<int>(i) == state.selected;
    RECT r = {x, selected ? 0 : kRaise, x + text.cx + 2 * kPadding, selected ? client.bottom : client.bottom - kRaise};
    rects.push_back(r);
    x = r.right;
  }
  if (old) SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return rects;
}

void Select(HWND hwnd, TabsState* state, int index, bool notify) {
  if (index < 0 || index >= static_cast<int>(state->titles.size()) || index == state->selected) return;
  state->selected = index;
  InvalidateRect(hwnd, nullptr, TRUE);
  if (notify) {
    SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), CPropertyFrameTabs::kSelChange),
                 reinterpret_cast<LPARAM>(hwnd));
  }
}

void Paint(HWND hwnd, const TabsState& state) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client = {};
  GetClientRect(hwnd, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ old = state.font ? SelectObject(dc, state.font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  // The strip's bottom rows are the top edge of the pages' frame, broken by the selected tab.
  RECT edge = {0, client.bottom - kRaise, client.right, client.bottom + kRaise};
  DrawEdge(dc, &edge, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
  std::vector<RECT> rects = Layout(hwnd, state);
  for (size_t i = 0; i < rects.size(); ++i) {
    RECT r = rects[i];
    if (static_cast<int>(i) == state.selected) FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &r, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
    RECT text = r;
    DrawTextW(dc, state.titles[i].c_str(), static_cast<int>(state.titles[i].size()), &text,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (static_cast<int>(i) == state.selected && GetFocus() == hwnd) {
      InflateRect(&text, -3, -3);
      DrawFocusRect(dc, &text);
    }
  }
  if (old) SelectObject(dc, old);
  EndPaint(hwnd, &ps);
}

}  // namespace

BOOL CPropertyFrameTabs::Register(HINSTANCE instance) {
  static std::once_flag once;
  static BOOL registered = FALSE;
  std::call_once(once, [instance] {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.cbWndExtra = sizeof(TabsState*);
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    registered = RegisterClassExW(&wc) != 0 || GetClassInfoExW(instance, kClassName, &existing);
  });
  return registered;
}

LRESULT CALLBACK CPropertyFrameTabs::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TabsState* state = StateOf(hwnd);
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(new TabsState));
      break;
    case WM_NCDESTROY:
      delete state;
      SetWindowLongPtrW(hwnd, 0, 0);
      break;
    default:
      if (!state) break;
      switch (msg) {
        case kAddTab:
          state->titles.emplace_back(lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"");
          if (state->selected < 0) state->selected = 0;
          InvalidateRect(hwnd, nullptr, TRUE);
          return static_cast<LRESULT>(state->titles.size() - 1);
        case kGetSel:
          return state->selected;
        case kSetSel: {
          int previous = state->selected;
          Select(hwnd, state, static_cast<int>(wParam), false);
          return previous;
        }
        case kGetCount:
          return static_cast<LRESULT>(state->titles.size());
        case kGetTabRect: {
          std::vector<RECT> rects = Layout(hwnd, *state);
          if (!lParam || wParam >= rects.size()) return FALSE;
          *reinterpret_cast<RECT*>(lParam) = rects[wParam];
          return TRUE;
        }
        case WM_SETFONT:
          state->font = reinterpret_cast<HFONT>(wParam);
          if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
          return 0;
        case WM_GETFONT:
          return reinterpret_cast<LRESULT>(state->font);
        case WM_GETDLGCODE:
          return DLGC_WANTARROWS;
        case WM_LBUTTONDOWN: {
          POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
          std::vector<RECT> rects = Layout(hwnd, *state);
          SetFocus(hwnd);
          for (size_t i = 0; i < rects.size(); ++i) {
            if (PtInRect(&rects[i], pt)) Select(hwnd, state, static_cast<int>(i), true);
          }
          return 0;
        }
        case WM_KEYDOWN:
          if (wParam == VK_LEFT || wParam == VK_UP) Select(hwnd, state, state->selected - 1, true);
          if (wParam == VK_RIGHT || wParam == VK_DOWN) Select(hwnd, state, state->selected + 1, true);
          return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
          InvalidateRect(hwnd, nullptr, TRUE);
          return 0;
        case WM_ERASEBKGND:
          return 1;  // WM_PAINT fills everything
        case WM_PAINT:
          Paint(hwnd, *state);
          return 0;
      }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
