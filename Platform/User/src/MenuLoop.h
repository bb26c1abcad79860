// The modal menu loop: popup menus (TrackPopupMenu) and menu bars, driven by the mouse and the keyboard
// on the calling thread while other messages are dispatched as usual.
#pragma once

#include <User/WinUser.h>

#include <QPoint>
#include <QRect>

#include <functional>
#include <vector>

class MenuLoop {
 public:
  // A popup menu at a screen point; answers the chosen command (0: none). Fails (false in *ok) when
  // a loop already runs on this thread and TPM_RECURSE is not given, or the menu is bad.
  static UINT TrackPopup(HMENU menu, UINT flags, int x, int y, HWND owner, const RECT* exclude, bool* ok);
  // The menu bar of hwnd: opened by a click at a screen point, or from the keyboard (key 0: Alt or F10
  // alone, else the mnemonic typed with Alt).
  static void TrackBar(HWND hwnd, bool mouse, QPoint screen, wchar_t key);
  // Ends the loop running on this thread (false when none runs).
  static bool EndCurrent();

 private:
  struct Level {
    HMENU menu;
    HWND window;
    int opener;  // the item of the level above that opened it
  };
  enum class Mode { Popup, Bar };

  MenuLoop(Mode mode, HWND owner, UINT flags);
  UINT Run();
  bool Notify() const { return !(flags_ & TPM_NONOTIFY); }
  LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) const;

  bool OpenPopup(HMENU menu, int indexInParent, QRect anchor, bool below, bool selectFirst);
  void CloseFrom(size_t level);
  void Select(int level, int index, bool mouse);  // level -1: the bar
  void SelectBar(int index, bool open, bool selectFirst);
  bool OpenSubmenu(int level, bool selectFirst);
  void Choose(int level, int index);
  // After the pointer rested on an item: the submenus shown follow the selection of that level.
  void Reconcile(int level);
  void Schedule(int level);
  void Unschedule();
  void Cancel() { done_ = true; }
  void Repaint(int level);

  void OnMouse(UINT msg, QPoint screen);
  void OnKey(UINT vk);
  void OnChar(wchar_t c);
  void MoveSelection(int level, int step);
  int LevelAt(QPoint screen, int* index) const;
  int BarItemAt(QPoint screen) const;
  HMENU CurrentMenu() const;
  int Hilite(HMENU menu) const;

  Mode mode_;
  HWND owner_;
  UINT flags_;
  HMENU bar_ = nullptr;
  HMENU root_ = nullptr;
  QRect exclude_;  // TrackPopupMenuEx: the popup stays clear of it
  std::vector<Level> levels_;
  HWND tracker_ = nullptr;
  bool keyboard_ = false;
  bool done_ = false;
  bool chosen_ = false;
  UINT command_ = 0;
  HMENU chosenMenu_ = nullptr;
  int chosenIndex_ = -1;
  bool system_ = false;
  MenuLoop* outer_ = nullptr;
  int pending_ = -1;  // the level whose submenus change when the hover timer fires
  std::function<void()> start_;
};
