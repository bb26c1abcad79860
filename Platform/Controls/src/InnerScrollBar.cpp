/*
 * Implements a scroll bar that is drawn inside its owner's client area instead of being a window
 * of its own. The owner passes in mouse events and paint requests; the bar answers with WM_VSCROLL
 * or WM_HSCROLL messages and leaves it to the owner to set the new position through SetInfo.
 * During a thumb drag a separate tracking position drives the thumb, while the real position stays
 * as the owner last set it. A process-wide table finds the bar belonging to a window and
 * direction.
 */
#include "InnerScrollBar.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace mc::controls {

namespace {
// Smallest thumb length in pixels, unless the track itself is shorter.
constexpr int kMinThumb = 8;

std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}
// Holds plain pointers without owning them; access it only with TableLock held.
std::map<std::pair<HWND, int>, InnerScrollBar*>& Table() {
  static std::map<std::pair<HWND, int>, InnerScrollBar*> table;
  return table;
}
}  // namespace

InnerScrollBar::InnerScrollBar(HWND owner, int bar) : owner_(owner), bar_(bar) {
  std::lock_guard<std::mutex> hold(TableLock());
  Table()[{owner, bar}] = this;
}

InnerScrollBar::~InnerScrollBar() {
  std::lock_guard<std::mutex> hold(TableLock());
  auto it = Table().find({owner_, bar_});
  // A newer bar for the same window and direction may have taken over the entry, so it is erased
  // only if it still points here.
  if (it != Table().end() && it->second == this) Table().erase(it);
}

InnerScrollBar* InnerScrollBar::Find(HWND hwnd, int bar) {
  std::lock_guard<std::mutex> hold(TableLock());
  auto it = Table().find({hwnd, bar});
  return it == Table().end() ? nullptr : it->second;
}

int InnerScrollBar::Breadth() { return GetSystemMetrics(SM_CXVSCROLL); }

bool InnerScrollBar::Visible() const {
  // With a page size the bar shows only if the range exceeds one page: 0 to 99 with page 100 is
  // hidden, with page 99 visible.
  return page_ ? max_ - min_ + 1 > static_cast<int>(page_) : max_ > min_;
}

// The last position that still fills a page: range 0 to 99 with page 10 gives 90. Page 0 counts
// like page 1 and gives 99.
int InnerScrollBar::MaxPos() const { return std::max(min_, max_ - std::max(0, static_cast<int>(page_) - 1)); }

int InnerScrollBar::SetInfo(const SCROLLINFO& info, bool redraw) {
  if (info.fMask & SIF_RANGE) {
    min_ = info.nMin;
    max_ = std::max(info.nMin, info.nMax);
  }
  // Range comes first because the page is limited to it, and the position is clamped last because
  // its limit depends on both.
  if (info.fMask & SIF_PAGE) page_ = std::min<UINT>(info.nPage, static_cast<UINT>(max_ - min_ + 1));
  if (info.fMask & SIF_POS) pos_ = info.nPos;
  pos_ = std::clamp(pos_, min_, MaxPos());
  if (redraw && !IsRectEmpty(&strip_)) InvalidateRect(owner_, &strip_, FALSE);
  return pos_;
}

void InnerScrollBar::GetInfo(SCROLLINFO* info) const {
  if (info->fMask & SIF_RANGE) {
    info->nMin = min_;
    info->nMax = max_;
  }
  if (info->fMask & SIF_PAGE) info->nPage = page_;
  if (info->fMask & SIF_POS) info->nPos = pos_;
  // Outside a drag the tracking position is simply the current one.
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = dragging_ ? trackPos_ : pos_;
}

int InnerScrollBar::Length() const {
  return Vertical() ? strip_.bottom - strip_.top : strip_.right - strip_.left;
}

int InnerScrollBar::Arrow() const {
  const int breadth = Vertical() ? strip_.right - strip_.left : strip_.bottom - strip_.top;
  // Half the length at most, so the two arrows cannot overlap in a short strip: 20 pixels long and
  // 17 broad gives arrows of 10.
  return std::min(breadth, Length() / 2);
}

// The thumb in client coordinates.
RECT InnerScrollBar::Thumb() const {
  const int track = Length() - 2 * Arrow();
  const int range = max_ - min_ + 1;
  // The thumb takes the page's share of the track. With length 134, arrows of 17, range 0 to 99
  // and page 10, the track is 100, the thumb 10 and the travel 90; position 45 of 90 then starts
  // it at 17 + 45 = 62. Without a page size it is as long as an arrow.
  int size = page_ ? static_cast<int>(static_cast<long long>(track) * page_ / range) : Arrow();
  size = std::clamp(size, std::min(kMinThumb, track), std::max(0, track));
  const int travel = track - size;
  const int shown = dragging_ ? trackPos_ : pos_;
  const int at = MaxPos() > min_ ? static_cast<int>(static_cast<long long>(shown - min_) * travel / (MaxPos() - min_)) : 0;
  const int start = Arrow() + at;
  return Vertical() ? RECT{strip_.left, strip_.top + start, strip_.right, strip_.top + start + size}
                    : RECT{strip_.left + start, strip_.top, strip_.left + start + size, strip_.bottom};
}

int InnerScrollBar::PosFromOffset(int offset) const {
  const RECT thumb = Thumb();
  const int size = Vertical() ? thumb.bottom - thumb.top : thumb.right - thumb.left;
  const int travel = Length() - 2 * Arrow() - size;
  if (travel <= 0) return min_;
  // Reverses the mapping in Thumb; adding travel / 2 rounds to the nearest position. With travel
  // 50 and positions 0 to 5, 14 pixels past the arrow gives 1 and 15 gives 2.
  const long long value = min_ + (static_cast<long long>(offset - Arrow()) * (MaxPos() - min_) + travel / 2) / travel;
  return static_cast<int>(std::clamp<long long>(value, min_, MaxPos()));
}

void InnerScrollBar::Tell(WORD code, int pos) const {
  // Only the thumb codes carry a position, cut to 16 bits; during a drag GetInfo reports the full
  // value as nTrackPos.
  const WORD hi = (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) ? static_cast<WORD>(pos) : 0;
  SendMessageW(owner_, Vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, hi), 0);
}

// Returns true when the bar has taken the click. Arrow and track clicks send one message and do
// not change pos_ here.
bool InnerScrollBar::Press(POINT p) {
  if (!Visible() || !PtInRect(&strip_, p)) return false;
  const int offset = Vertical() ? p.y - strip_.top : p.x - strip_.left;
  const RECT thumb = Thumb();
  const int thumbStart = Vertical() ? thumb.top - strip_.top : thumb.left - strip_.left;
  const int thumbEnd = Vertical() ? thumb.bottom - strip_.top : thumb.right - strip_.left;
  pressed_ = true;
  if (offset < Arrow()) {
    Tell(SB_LINEUP, pos_);
  } else if (offset >= Length() - Arrow()) {
    Tell(SB_LINEDOWN, pos_);
  } else if (offset < thumbStart) {
    Tell(SB_PAGEUP, pos_);
  } else if (offset >= thumbEnd) {
    Tell(SB_PAGEDOWN, pos_);
  } else {
    dragging_ = true;
    trackPos_ = pos_;
    // Remembers where the thumb was gripped, so it does not jump to the pointer on the first move.
    dragOffset_ = offset - thumbStart;
  }
  return true;
}

void InnerScrollBar::Move(POINT p) {
  if (!dragging_) return;
  const int offset = (Vertical() ? p.y - strip_.top : p.x - strip_.left) - dragOffset_;
  const int pos = PosFromOffset(offset);
  // Small moves that map to the same position cause neither a repaint nor a message.
  if (pos == trackPos_) return;
  trackPos_ = pos;
  InvalidateRect(owner_, &strip_, FALSE);
  Tell(SB_THUMBTRACK, trackPos_);
}

void InnerScrollBar::Release() {
  if (!pressed_) return;
  const bool thumb = dragging_;
  // Cleared before the messages go out, so the thumb follows pos_ again and returns to its old
  // place if the owner does not accept the new position.
  pressed_ = dragging_ = false;
  if (thumb) Tell(SB_THUMBPOSITION, trackPos_);
  Tell(SB_ENDSCROLL, pos_);
  InvalidateRect(owner_, &strip_, FALSE);
}

void InnerScrollBar::Paint(HDC dc) const {
  if (!Visible() || IsRectEmpty(&strip_)) return;
  FillRect(dc, &strip_, GetSysColorBrush(COLOR_SCROLLBAR));
  const int arrow = Arrow();
  const RECT first = Vertical() ? RECT{strip_.left, strip_.top, strip_.right, strip_.top + arrow}
                                : RECT{strip_.left, strip_.top, strip_.left + arrow, strip_.bottom};
  const RECT last = Vertical() ? RECT{strip_.left, strip_.bottom - arrow, strip_.right, strip_.bottom}
                               : RECT{strip_.right - arrow, strip_.top, strip_.right, strip_.bottom};
  HBRUSH glyph = GetSysColorBrush(IsWindowEnabled(owner_) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  for (int i = 0; i < 2; ++i) {
    RECT r = i == 0 ? first : last;
    // BF_ADJUST shrinks r to the inside of the edge, and the glyph is centred in what remains.
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    for (int k = 0; k < 4; ++k) {
      // Four rows, each 2 * d + 1 pixels across, form the triangle: 1, 3, 5, 7 for the first arrow
      // and the reverse for the last.
      const int d = i == 0 ? k : 3 - k;  // the tip first for the up/left arrow
      RECT row = Vertical() ? RECT{cx - d, cy - 2 + k, cx + d + 1, cy - 1 + k}
                            : RECT{cx - 2 + k, cy - d, cx - 1 + k, cy + d + 1};
      FillRect(dc, &row, glyph);
    }
  }
  // A disabled owner gets grey arrows and no thumb, as does a strip whose arrows leave no track
  // get no thumb.
  if (IsWindowEnabled(owner_) && Length() - 2 * arrow > 0) {
    RECT thumb = Thumb();
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  }
}

}  // namespace mc::controls
