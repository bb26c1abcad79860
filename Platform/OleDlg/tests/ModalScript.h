// An owner window that drives a modal dialog from the dialog's own loop: each time the loop runs out of
// messages it sends WM_ENTERIDLE to the owner, and the owner runs the next step with the dialog's window.
// A step may post input; the script always posts one message so that the next idle comes. When the steps
// are used up and the dialog is still open, it is cancelled (after a bounded number of idles).
#pragma once

#include <User/WinUser.h>

#include <functional>
#include <string>
#include <vector>

class ModalScript {
 public:
  using Step = std::function<void(HWND dialog)>;

  ModalScript() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = L"McModalScriptOwner";
    RegisterClassExW(&wc);
    hwnd = CreateWindowExW(0, L"McModalScriptOwner", L"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30, 500, 400,
                           nullptr, nullptr, nullptr, this);
  }
  ~ModalScript() { DestroyWindow(hwnd); }

  void Then(Step step) { m_steps.push_back(std::move(step)); }
  // Steps that ran; the dialog was cancelled by the script when the steps ran out.
  size_t StepsRun() const { return m_next; }
  bool CancelledByScript() const { return m_cancelled; }
  // The owner's enabled state as seen during the first step.
  bool OwnerEnabledWhileModal() const { return m_ownerEnabledWhileModal; }

  HWND hwnd = nullptr;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<ModalScript*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_ENTERIDLE && self) {
      self->Idle(reinterpret_cast<HWND>(lParam));
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }

  void Idle(HWND dialog) {
    if (m_next == 0) m_ownerEnabledWhileModal = IsWindowEnabled(hwnd);
    if (m_next < m_steps.size()) {
      m_steps[m_next++](dialog);
    } else if (++m_extraIdles > 100 && !m_cancelled) {
      m_cancelled = true;
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
    PostMessageW(dialog, WM_NULL, 0, 0);
  }

  std::vector<Step> m_steps;
  size_t m_next = 0;
  int m_extraIdles = 0;
  bool m_cancelled = false;
  bool m_ownerEnabledWhileModal = true;
};
