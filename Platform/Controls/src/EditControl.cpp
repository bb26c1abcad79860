/*
 * Implements a text edit, single-line or multi-line, that keeps its text in one string and paints
 * text, selection and caret itself. Proc ties one object to each window and passes messages to
 * Handle. Typing and the clipboard change the text through Replace, while keys and mouse move the
 * selection through SetSel. anchor_ and caret_ are indexes into text_, equal when nothing is
 * selected, and must stay within it. Lines are computed from the text at each use, so there is no
 * line table to keep in step.
 */
#include "EditControl.h"

#include <Com/Stream.h>

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "ControlPaint.h"

namespace mc::controls {

namespace {
// Pixels left free beside the text. Paint adds it and HitTest subtracts it, so both must use the
// same value or clicks miss the characters.
constexpr int kMargin = 1;

// A key that is down sets the high bit, which makes the SHORT negative.
bool ControlDown() { return GetKeyState(VK_CONTROL) < 0; }
bool ShiftDown() { return GetKeyState(VK_SHIFT) < 0; }
}  // namespace

void EditControl::Register() {
  WNDCLASSEXW wc{sizeof(wc)};
  wc.style = CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS;
  wc.lpfnWndProc = Proc;
  // Room for the object pointer. Extra bytes start as zero, which Proc takes to mean that there is
  // no object yet.
  wc.cbWndExtra = sizeof(void*);
  wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
  wc.lpszClassName = WC_EDITW;
  RegisterClassExW(&wc);
}

LRESULT CALLBACK EditControl::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  EditControl* self = StateOf<EditControl>(hwnd);
  if (!self) {
    if (msg != WM_NCCREATE) return DefWindowProcW(hwnd, msg, wParam, lParam);
    self = new EditControl(hwnd);
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(self));
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    // The creation text goes straight into text_, without EN_CHANGE. WM_NCCREATE then goes on to
    // Handle, where DefWindowProcW stores the title and gives the nonzero answer that creation
    // needs.
    if (cs && cs->lpszName) self->text_ = cs->lpszName;
  }
  if (msg == WM_NCDESTROY) {
    // The pointer is cleared before the delete, so a later message finds no object and goes to
    // DefWindowProcW.
    SetWindowLongPtrW(hwnd, 0, 0);
    delete self;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  return self->Handle(msg, wParam, lParam);
}

// Read from the window at each use, so a style bit changed from outside counts from the next call
// on.
DWORD EditControl::Style() const { return GetWindowLongW(hwnd_, GWL_STYLE); }
bool EditControl::Multiline() const { return Style() & ES_MULTILINE; }

// Splits at CR LF or a lone LF; a lone CR stays in its line. Each entry is a start index and a
// length without the break, so "ab\r\ncd" gives {0,2} and {4,2}. There is at least one line, even
// for empty text, and a break at the end adds an empty last line.
std::vector<EditControl::Line> EditControl::Lines() const {
  std::vector<Line> lines;
  size_t start = 0;
  if (Multiline()) {
    for (size_t i = 0; i < text_.size(); ++i) {
      if (text_[i] == L'\r' && i + 1 < text_.size() && text_[i + 1] == L'\n') {
        lines.push_back({start, i - start});
        start = i + 2;
        ++i;
      } else if (text_[i] == L'\n') {
        lines.push_back({start, i - start});
        start = i + 1;
      }
    }
  }
  lines.push_back({start, text_.size() - start});
  return lines;
}

size_t EditControl::LineOf(size_t index) const {
  auto lines = Lines();
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    if (index < lines[i + 1].start) return i;
  return lines.size() - 1;
}

// Painting and measuring both use this text, so password widths are those of the asterisks drawn.
// One asterisk per character keeps the indexes the same.
std::wstring EditControl::Shown(size_t start, size_t count) const {
  if (Style() & ES_PASSWORD) return std::wstring(count, L'*');
  return text_.substr(start, count);
}

void EditControl::Changed() {
  modified_ = true;
  // WM_GETTEXT is left to DefWindowProcW, so it needs its own copy of the text. Sending WM_SETTEXT
  // to the window instead would run the case in Handle, which resets the caret and modified_.
  DefWindowProcW(hwnd_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text_.c_str()));
  ScrollToCaret();
  NotifyParent(hwnd_, EN_UPDATE);
  InvalidateRect(hwnd_, nullptr, TRUE);
  NotifyParent(hwnd_, EN_CHANGE);
}

// Replaces the selection, or inserts at the caret when there is none; empty input deletes the
// selection. Returns false when there was nothing to insert or remove.
bool EditControl::Replace(const std::wstring& input, bool notify) {
  std::wstring text = input;
  const DWORD style = Style();
  if (!Multiline()) {
    // A single-line edit keeps only the first line.
    size_t end = text.find_first_of(L"\r\n");
    if (end != std::wstring::npos) text.resize(end);
  }
  if (style & ES_UPPERCASE) std::transform(text.begin(), text.end(), text.begin(), ::towupper);
  if (style & ES_LOWERCASE) std::transform(text.begin(), text.end(), text.begin(), ::towlower);
  const size_t from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
  // The selected text is about to go, so its length counts as room: limit 10, 9 characters and 3
  // of them selected give 10 - min(10, 6) = 4. The inner min keeps the unsigned subtraction from
  // wrapping when the text is already over the limit, which WM_SETTEXT permits.
  const size_t room = limit_ - std::min(limit_, text_.size() - (to - from));
  bool truncated = false;
  if (text.size() > room) {
    text.resize(room);
    truncated = true;
  }
  // With no room and no selection the text stays as it is, so the parent hears EN_MAXTEXT but no
  // EN_CHANGE.
  if (text.empty() && from == to) {
    if (truncated) NotifyParent(hwnd_, EN_MAXTEXT);
    return false;
  }
  text_.replace(from, to - from, text);
  anchor_ = caret_ = from + text.size();
  if (notify) Changed();
  else {
    // Without notify, modified_ and the scroll position stay as they were and the parent gets
    // neither EN_UPDATE nor EN_CHANGE.
    DefWindowProcW(hwnd_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text_.c_str()));
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
  if (truncated) NotifyParent(hwnd_, EN_MAXTEXT);
  return true;
}

// Clamps both ends to the text, so callers may pass larger indexes. The anchor may lie behind the
// caret; code that needs a range takes the min and max of the two.
void EditControl::SetSel(size_t anchor, size_t caret) {
  anchor_ = std::min(anchor, text_.size());
  caret_ = std::min(caret, text_.size());
  // The caret never rests between CR and LF.
  auto fix = [&](size_t& i) {
    // Steps back to before the CR: in "a\r\nb" index 2 becomes 1, so typing there cannot split the
    // pair.
    if (i > 0 && i < text_.size() && text_[i - 1] == L'\r' && text_[i] == L'\n') --i;
  };
  fix(anchor_);
  fix(caret_);
  ScrollToCaret();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void EditControl::MoveCaret(size_t to, bool extend) { SetSel(extend ? anchor_ : to, to); }

void EditControl::OnChar(wchar_t c) {
  const bool controlCode = c == 0x03 || c == 0x16 || c == 0x18 || c == 0x01;
  // Ctrl together with Alt is let through, because AltGr reports as both keys and types ordinary
  // characters.
  if (controlCode || (ControlDown() && GetKeyState(VK_MENU) >= 0)) {
    switch (c) {  // control characters as Windows delivers them, or the letter while Ctrl is held
      case 0x03: case L'c': case L'C': Copy(); return;
      case 0x16: case L'v': case L'V': Paste(); return;
      case 0x18: case L'x': case L'X':
        Copy();
        // In a read-only edit a cut only copies.
        if (!(Style() & ES_READONLY)) Replace(L"", true);
        return;
      case 0x01: case L'a': case L'A': SetSel(0, text_.size()); return;
      // Other characters typed with Ctrl end here, before they could be inserted as text.
      default: return;
    }
  }
  if (Style() & ES_READONLY) return;
  if (c == L'\b') {
    // Without a selection, Backspace selects what lies before the caret and lets Replace delete
    // it. In "a\r\nb" with the caret at 3, back goes to 2 and then 1, so both characters of the
    // break go. At the start of the text Replace finds nothing to do.
    if (anchor_ == caret_ && caret_ > 0) {
      size_t back = caret_ - 1;
      if (back > 0 && text_[back] == L'\n' && text_[back - 1] == L'\r') --back;
      anchor_ = back;
    }
    Replace(L"", true);
    return;
  }
  if (c == L'\r') {
    if (Multiline() && (Style() & ES_WANTRETURN)) Replace(L"\r\n", true);
    return;
  }
  if (c == L'\t' || c == 0x1B || c < L' ') return;
  if ((Style() & ES_NUMBER) && !(c >= L'0' && c <= L'9')) return;  // refused, as Windows does
  Replace(std::wstring(1, c), true);
}

void EditControl::OnKey(UINT vk) {
  const bool shift = ShiftDown();
  auto lines = Lines();
  const size_t line = LineOf(caret_);
  switch (vk) {
    case VK_LEFT:
      // Without Shift, an arrow key first collapses a selection to the end on its side instead of
      // moving one character.
      if (!shift && anchor_ != caret_) return MoveCaret(std::min(anchor_, caret_), false);
      if (caret_ > 0) {
        size_t to = caret_ - 1;
        if (to > 0 && text_[to] == L'\n' && text_[to - 1] == L'\r') --to;
        MoveCaret(to, shift);
      }
      return;
    case VK_RIGHT:
      if (!shift && anchor_ != caret_) return MoveCaret(std::max(anchor_, caret_), false);
      if (caret_ < text_.size()) {
        size_t to = caret_ + 1;
        // The pair must be crossed in one step: from a stop between the two, SetSel would move the
        // caret back before the CR and the key would never pass the break.
        if (text_[caret_] == L'\r' && to < text_.size() && text_[to] == L'\n') ++to;
        MoveCaret(to, shift);
      }
      return;
    case VK_HOME:
      return MoveCaret(ControlDown() ? 0 : lines[line].start, shift);
    case VK_END:
      return MoveCaret(ControlDown() ? text_.size() : lines[line].start + lines[line].length, shift);
    case VK_UP:
    case VK_DOWN: {
      if (!Multiline()) return;
      const size_t target = vk == VK_UP ? (line == 0 ? 0 : line - 1) : std::min(line + 1, lines.size() - 1);
      if (target == line) return;
      // The column counts characters, not pixels, and is cut to the target line's length. It is
      // not remembered: going from column 8 through a line of 3 characters continues at column 3.
      const size_t column = std::min(caret_ - lines[line].start, lines[target].length);
      return MoveCaret(lines[target].start + column, shift);
    }
    case VK_DELETE:
      if (Style() & ES_READONLY) return;
      if (shift) {  // Shift+Delete cuts
        Copy();
      } else if (anchor_ == caret_ && caret_ < text_.size()) {
        // Moves the anchor behind the next character, or behind a whole CR LF, so that Replace
        // deletes it.
        size_t to = caret_ + 1;
        if (text_[caret_] == L'\r' && to < text_.size() && text_[to] == L'\n') ++to;
        anchor_ = to;
      }
      Replace(L"", true);
      return;
    case VK_INSERT:
      if (ControlDown()) Copy();
      else if (shift && !(Style() & ES_READONLY)) Paste();
      return;
    default:
      return;
  }
}

void EditControl::Copy() {
  // Returns before the clipboard is opened, so it keeps its content when nothing is selected or
  // the edit holds a password.
  if (anchor_ == caret_ || (Style() & ES_PASSWORD)) return;
  const size_t from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
  std::wstring part = text_.substr(from, to - from);
  if (!OpenClipboard(hwnd_)) return;
  // Makes this window the clipboard's owner, which SetClipboardData needs.
  EmptyClipboard();
  // The extra character is the terminating null that CF_UNICODETEXT requires.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (part.size() + 1) * sizeof(wchar_t));
  if (memory) {
    std::memcpy(GlobalLock(memory), part.c_str(), (part.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    // After success the system owns the memory and it must not be freed here; after a failure it
    // still belongs to this code.
    if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
  }
  CloseClipboard();
}

void EditControl::Paste() {
  if (Style() & ES_READONLY) return;
  if (!OpenClipboard(hwnd_)) return;
  std::wstring text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
      // Copied before the unlock, since the memory belongs to the clipboard and may go once it is
      // closed.
      text = p;
      GlobalUnlock(data);
    }
  }
  // Closed before Replace, so the clipboard is not held while the parent handles the
  // notifications.
  CloseClipboard();
  // Drops the other characters and keeps the digits: "12-34" is pasted as 1234.
  if (Style() & ES_NUMBER)
    text.erase(std::remove_if(text.begin(), text.end(), [](wchar_t c) { return c < L'0' || c > L'9'; }),
               text.end());
  if (!text.empty()) Replace(text, true);
}

// The control's font must already be selected into dc, or the widths do not match the painted
// text.
int EditControl::TextWidth(HDC dc, size_t start, size_t count) const {
  if (count == 0) return 0;
  std::wstring shown = Shown(start, count);
  SIZE size{};
  GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
  return size.cx;
}

// Gives at least 1, because callers divide by it.
int EditControl::LineHeight() {
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, ControlFont(font_));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  return std::max<int>(1, tm.tmHeight);
}

// Takes the line from y, then the first character whose middle lies right of x. With widths 8 and
// 16 after one and two characters and x at 11, 11 < 4 fails and 11 < 12 holds, so the result is
// index 1 of the line. A point right of the text gives the line's end.
size_t EditControl::HitTest(POINT p) {
  auto lines = Lines();
  const int height = LineHeight();
  // A drag with the mouse captured can give a y above the window, which counts as the first
  // visible line. Below the last line, the min on the next line picks the last one.
  int index = Multiline() ? firstLine_ + std::max(0, static_cast<int>(p.y) / height) : 0;
  const Line& line = lines[std::min<size_t>(index, lines.size() - 1)];
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, ControlFont(font_));
  const int x = p.x - kMargin + xOffset_;
  size_t best = line.length;
  int previous = 0;
  for (size_t i = 1; i <= line.length; ++i) {
    const int w = TextWidth(dc, line.start, i);
    if (x < (previous + w) / 2) {
      best = i - 1;
      break;
    }
    previous = w;
  }
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  return line.start + best;
}

// Counts whole lines only, but at least one: 50 pixels at 16 a line give 3.
int EditControl::VisibleLines() {
  RECT client;
  GetClientRect(hwnd_, &client);
  return std::max(1, static_cast<int>(client.bottom - client.top) / LineHeight());
}

int EditControl::TextRight() {
  RECT client;
  GetClientRect(hwnd_, &client);
  return vbar_ && vbar_->Visible() ? client.right - InnerScrollBar::Breadth() : client.right;
}

void EditControl::UpdateBar() {
  if (!vbar_) return;
  RECT client;
  GetClientRect(hwnd_, &client);
  const int lines = static_cast<int>(Lines().size());
  const int visible = VisibleLines();
  // By the rules of SCROLLINFO the highest position is max - page + 1, which matches the clamp in
  // ScrollLines: 20 lines with 5 visible give 19 - 5 + 1 = 15.
  SCROLLINFO info{sizeof(info), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, lines - 1),
                  static_cast<UINT>(lines > visible ? visible : std::max(1, lines)), firstLine_, 0};
  vbar_->SetInfo(info, false);
  const int b = InnerScrollBar::Breadth();
  // Asked after SetInfo, so that the answer fits the new range.
  vbar_->Place(vbar_->Visible() ? RECT{client.right - b, 0, client.right, client.bottom} : RECT{0, 0, 0, 0});
}

void EditControl::ScrollLines(int first) {
  const int lines = static_cast<int>(Lines().size());
  // Callers may pass any line, as VScroll does for page steps and SB_BOTTOM; 20 lines with 5
  // visible allow 0 to 15.
  first = std::clamp(first, 0, std::max(0, lines - VisibleLines()));
  if (first == firstLine_) return;
  firstLine_ = first;
  UpdateBar();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void EditControl::VScroll(WORD code, int pos) {
  const int page = VisibleLines();
  switch (code) {
    case SB_LINEUP: ScrollLines(firstLine_ - 1); break;
    case SB_LINEDOWN: ScrollLines(firstLine_ + 1); break;
    case SB_PAGEUP: ScrollLines(firstLine_ - page); break;
    case SB_PAGEDOWN: ScrollLines(firstLine_ + page); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: ScrollLines(pos); break;
    case SB_TOP: ScrollLines(0); break;
    case SB_BOTTOM: ScrollLines(static_cast<int>(Lines().size())); break;
    default: break;
  }
}

void EditControl::ScrollToCaret() {
  RECT client;
  GetClientRect(hwnd_, &client);
  // Must come before TextRight, which leaves out the bar's strip while the bar is visible.
  UpdateBar();
  const int width = TextRight() - client.left - 2 * kMargin;
  auto lines = Lines();
  const size_t line = LineOf(caret_);
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, ControlFont(font_));
  const int x = TextWidth(dc, lines[line].start, caret_ - lines[line].start);
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  // Scrolls a quarter of the width further than needed, so that typing at the edge does not scroll
  // at each character. With width 100, offset 0 and the caret at 150, the new offset is 150 - 100
  // + 1 + 25 = 76, which shows the caret 74 pixels in.
  if (x < xOffset_) xOffset_ = std::max(0, x - width / 4);
  if (x > xOffset_ + width - 1) xOffset_ = x - width + 1 + width / 4;
  if (Multiline()) {
    const int visible = std::max(1, static_cast<int>(client.bottom - client.top) / LineHeight());
    if (static_cast<int>(line) < firstLine_) firstLine_ = static_cast<int>(line);
    if (static_cast<int>(line) >= firstLine_ + visible) firstLine_ = static_cast<int>(line) - visible + 1;
    // Needed again because firstLine_ may have changed since the first call.
    UpdateBar();
  }
}

void EditControl::Paint(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  // The DC can belong to the caller of WM_PAINT, so font, colours and clipping are put back at the
  // end.
  const int saved = SaveDC(dc);
  const bool readOnly = Style() & ES_READONLY;
  // Read-only and disabled edits ask for static colours, as on Windows.
  HBRUSH background = ControlBrush(hwnd_, dc, (readOnly || !IsWindowEnabled(hwnd_)) ? WM_CTLCOLORSTATIC
                                                                                      : WM_CTLCOLOREDIT);
  FillRect(dc, &client, background);
  UpdateBar();
  if (vbar_) vbar_->Paint(dc);
  SelectObject(dc, ControlFont(font_));
  // Comes after ControlBrush, so grey replaces a text colour set by the parent.
  if (!IsWindowEnabled(hwnd_)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(dc, TRANSPARENT);
  // Set after the bar is painted, because it cuts off the bar's strip.
  IntersectClipRect(dc, client.left, client.top, TextRight(), client.bottom);
  const int height = LineHeight();
  auto lines = Lines();
  const size_t selFrom = std::min(anchor_, caret_), selTo = std::max(anchor_, caret_);
  const bool showSelection = focused_ || (Style() & ES_NOHIDESEL);
  int y = client.top;
  for (size_t i = Multiline() ? firstLine_ : 0; i < lines.size() && y < client.bottom; ++i, y += height) {
    const Line& line = lines[i];
    const int x0 = client.left + kMargin - xOffset_;
    std::wstring shown = Shown(line.start, line.length);
    TextOutW(dc, x0, y, shown.c_str(), static_cast<int>(shown.size()));
    // Cuts the selection to this line: 2 to 8 on a line from 4 with length 3 gives 4 to 7. A line
    // outside the selection gets a == b and no highlight.
    const size_t a = std::clamp(selFrom, line.start, line.start + line.length);
    const size_t b = std::clamp(selTo, line.start, line.start + line.length);
    if (showSelection && a < b) {
      RECT sel{x0 + TextWidth(dc, line.start, a - line.start), y, x0 + TextWidth(dc, line.start, b - line.start),
               y + height};
      FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
      COLORREF oldColor = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      std::wstring part = Shown(a, b - a);
      TextOutW(dc, sel.left, y, part.c_str(), static_cast<int>(part.size()));
      SetTextColor(dc, oldColor);
    }
    // The caret is an inverted column one pixel wide. This relies on the fresh background of each
    // paint, since inverting twice would remove it. A line break separates one line's end from the
    // next line's start, so a caret index matches just one line.
    if (focused_ && caret_ >= line.start && caret_ <= line.start + line.length && selFrom == selTo) {
      const int cx = x0 + TextWidth(dc, line.start, caret_ - line.start);
      RECT caret{cx, y, cx + 1, y + height};
      InvertRect(dc, &caret);
    }
  }
  RestoreDC(dc, saved);
}

LRESULT EditControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      // Made only here, so WS_VSCROLL added later brings no bar and vbar_ may be null. barPressed_
      // is set only after a press on the bar, so code under it uses vbar_ without a test.
      if (Multiline() && (Style() & WS_VSCROLL)) vbar_ = std::make_unique<InnerScrollBar>(hwnd_, SB_VERT);
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
    case WM_SIZE:
      UpdateBar();
      // Clamps again, since a taller window can need a smaller first line.
      ScrollLines(firstLine_);
      return 0;
    case WM_VSCROLL:
      if (Multiline()) VScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
      return 0;
    case WM_MOUSEWHEEL: {
      if (!Multiline()) return DefWindowProcW(hwnd_, msg, wParam, lParam);  // up to the parent
      // Fine wheels send parts of WHEEL_DELTA (120), so the rest is kept: three turns of 50 make
      // 150, which gives one step of three lines and leaves 30.
      wheelRest_ += GET_WHEEL_DELTA_WPARAM(wParam);
      const int steps = wheelRest_ / WHEEL_DELTA;
      wheelRest_ -= steps * WHEEL_DELTA;
      if (steps) ScrollLines(firstLine_ - 3 * steps);
      return 0;
    }
    case EM_LINESCROLL:
      if (!Multiline()) return FALSE;
      ScrollLines(firstLine_ + static_cast<int>(lParam));
      return TRUE;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      // In a dialog Enter would otherwise go to the default button and not reach OnChar.
      if (Multiline() && (Style() & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETTEXT: {
      text_ = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
      // Without a line break find_first_of gives npos, and substr then keeps the whole text.
      if (!Multiline()) text_ = text_.substr(0, text_.find_first_of(L"\r\n"));
      anchor_ = caret_ = 0;
      xOffset_ = 0;
      firstLine_ = 0;
      modified_ = false;
      UpdateBar();
      DefWindowProcW(hwnd_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text_.c_str()));
      InvalidateRect(hwnd_, nullptr, TRUE);
      NotifyParent(hwnd_, EN_UPDATE);
      // Sent for text set by the program too, so a parent that sets this text while handling
      // EN_CHANGE must guard against endless nesting.
      NotifyParent(hwnd_, EN_CHANGE);
      return TRUE;
    }
    case WM_SETFONT:
      // Just the handle is stored and selected at each measuring and painting, so the font must
      // stay valid while it is set.
      font_ = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_SETFOCUS:
      focused_ = true;
      InvalidateRect(hwnd_, nullptr, TRUE);
      NotifyParent(hwnd_, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      focused_ = false;
      InvalidateRect(hwnd_, nullptr, TRUE);
      NotifyParent(hwnd_, EN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    case WM_CHAR:
      OnChar(static_cast<wchar_t>(wParam));
      return 0;
    case WM_KEYDOWN:
      OnKey(static_cast<UINT>(wParam));
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd_);
      SetCapture(hwnd_);
      // Brings the bar's place up to date before the press is tested against it.
      UpdateBar();
      if (vbar_ && vbar_->Press(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) {
        barPressed_ = true;
        return 0;
      }
      selecting_ = true;
      MoveCaret(HitTest(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}), (wParam & MK_SHIFT) != 0);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      if (vbar_ && vbar_->Press(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) {
        barPressed_ = true;
        SetCapture(hwnd_);
        return 0;
      }
      // A double click selects the word under the mouse.
      size_t at = HitTest(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      // A word is a run of characters without white space: in "ab cd", a hit at 3 selects 3 to 5,
      // and a hit at 2, just behind the first word, selects 0 to 2.
      auto word = [&](size_t i) { return i < text_.size() && !std::iswspace(text_[i]); };
      size_t from = at, to = at;
      while (from > 0 && word(from - 1)) --from;
      while (word(to)) ++to;
      SetSel(from, to);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (barPressed_) vbar_->Move(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (selecting_ && GetCapture() == hwnd_)
        MoveCaret(HitTest(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}), true);
      return 0;
    case WM_LBUTTONUP:
      if (barPressed_) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that case would
        // otherwise cancel the drag before Release.
        barPressed_ = false;
        if (GetCapture() == hwnd_) ReleaseCapture();
        vbar_->Release();
      }
      if (selecting_) {
        selecting_ = false;
        if (GetCapture() == hwnd_) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      selecting_ = false;
      // lParam is the window that gets the capture. When that is this window, the bar's drag goes
      // on.
      if (barPressed_ && reinterpret_cast<HWND>(lParam) != hwnd_) {
        barPressed_ = false;
        vbar_->Cancel();
      }
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased, because Paint fills the whole client area itself.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // A DC in wParam is drawn into directly, without BeginPaint, and the update region stays as
      // it is.
      HDC dc = wParam ? reinterpret_cast<HDC>(wParam) : BeginPaint(hwnd_, &ps);
      Paint(dc);
      if (!wParam) EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_COPY:
      Copy();
      return 0;
    case WM_CUT:
      Copy();
      [[fallthrough]];
    case WM_CLEAR:
      if (!(Style() & ES_READONLY)) Replace(L"", true);
      return 0;
    case WM_PASTE:
      Paste();
      return 0;
    case EM_GETSEL: {
      const DWORD from = static_cast<DWORD>(std::min(anchor_, caret_)), to = static_cast<DWORD>(std::max(anchor_, caret_));
      // Either pointer may be null. The return value has 16 bits for each end and stops at 65535,
      // so longer texts need the pointers.
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = from;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = to;
      return MAKELRESULT(std::min<DWORD>(from, 0xFFFF), std::min<DWORD>(to, 0xFFFF));
    }
    case EM_SETSEL: {
      // -1 as the start removes the selection; -1 as the end runs to the end of the text.
      const int start = static_cast<int>(wParam), end = static_cast<int>(lParam);
      // The end becomes the caret, so 0 and -1 select everything with the caret behind the last
      // character.
      if (start == -1) SetSel(caret_, caret_);
      else SetSel(static_cast<size_t>(start), end < 0 ? text_.size() : static_cast<size_t>(end));
      return 0;
    }
    case EM_REPLACESEL:
      // Also works in a read-only edit, and without the digit filter of typing and pasting.
      Replace(lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"", true);
      return 0;
    case EM_SCROLLCARET:
      ScrollToCaret();
      InvalidateRect(hwnd_, nullptr, TRUE);
      return TRUE;
    case EM_GETMODIFY:
      return modified_;
    case EM_SETMODIFY:
      modified_ = wParam != 0;
      return 0;
    case EM_LIMITTEXT:
      // A limit below the present length does not cut the text, but Replace then finds no room
      // until enough is removed.
      limit_ = wParam ? static_cast<size_t>(wParam) : 0x7FFFFFFE;
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(limit_);
    case EM_SETREADONLY: {
      DWORD style = Style();
      SetWindowLongW(hwnd_, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
      // Paint asks the parent for other colours when the read-only bit changes.
      InvalidateRect(hwnd_, nullptr, TRUE);
      return TRUE;
    }
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>(Lines().size());
    case EM_LINEINDEX: {
      auto lines = Lines();
      // A negative number means the caret's line; a line past the last gives -1.
      const size_t line = static_cast<int>(wParam) < 0 ? LineOf(caret_) : wParam;
      return line < lines.size() ? static_cast<LRESULT>(lines[line].start) : -1;
    }
    case EM_LINELENGTH: {
      auto lines = Lines();
      // Here wParam is a character index, not a line number, so it goes through LineOf.
      const size_t line = static_cast<int>(wParam) < 0 ? LineOf(caret_) : LineOf(wParam);
      return static_cast<LRESULT>(lines[line].length);
    }
    case EM_LINEFROMCHAR:
      return static_cast<LRESULT>(LineOf(static_cast<int>(wParam) < 0 ? caret_ : std::min<size_t>(wParam, text_.size())));
    case EM_GETFIRSTVISIBLELINE:
      return Multiline() ? firstLine_ : 0;
    case EM_GETLINE: {
      // The first WORD of the buffer gives its size in characters; the line is not terminated.
      auto lines = Lines();
      if (wParam >= lines.size() || !lParam) return 0;
      auto* buffer = reinterpret_cast<wchar_t*>(lParam);
      WORD room;
      // The size must be read before the copy below overwrites it.
      std::memcpy(&room, buffer, sizeof(room));
      const size_t count = std::min<size_t>(room, lines[wParam].length);
      text_.copy(buffer, count, lines[wParam].start);
      return static_cast<LRESULT>(count);
    }
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

}  // namespace mc::controls
