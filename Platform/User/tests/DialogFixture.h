// The test dialog (template 100, one of each standard control) made modeless, with a log of what the
// dialog and its controls receive, and helpers that inject input and pump through IsDialogMessage.
#pragma once

#include <Controls/CommCtrl.h>
#include <User/InputInjection.h>
#include <User/WindowSurface.h>

#include <functional>
#include <string>
#include <vector>

// One logged message: the control's id (kDialog for the dialog), the message and its detail (the
// notification code of WM_COMMAND/WM_NOTIFY, the scroll code of WM_HSCROLL/WM_VSCROLL, else 0).
struct Heard {
  int who;
  UINT msg;
  UINT code;
  bool operator==(const Heard& o) const { return who == o.who && msg == o.msg && code == o.code; }
};
std::string Describe(const std::vector<Heard>& events);

constexpr int kDialog = -1;

class TestDialog {
 public:
  explicit TestDialog(int templateId = 100, HWND parent = nullptr);
  ~TestDialog();
  TestDialog(const TestDialog&) = delete;
  TestDialog& operator=(const TestDialog&) = delete;

  HWND Item(int id) const { return GetDlgItem(hwnd, id); }
  // Runs what is queued, through IsDialogMessage as a modeless dialog's caller does.
  void Pump();
  // Screen point of a client point of a control (kDialog: of the dialog).
  POINT At(int id, int x, int y) const;
  void Mouse(UINT msg, int id, int x, int y, int wheel = 0);
  void Click(int id, int x = 5, int y = 5);
  // A key pressed and released (with Shift or Alt held when asked).
  void Key(UINT vk, UINT modifier = 0);
  // Moves the pointer away and waits out the double-click time, so that the next click is a single one.
  void Settle();
  // What was heard since the last call, limited to the given messages.
  std::vector<Heard> Take(const std::vector<UINT>& only);
  void Forget() { Take({}); }

  HWND hwnd = nullptr;
  // Answers of the dialog procedure for messages the test wants to handle.
  std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> handler;
};
