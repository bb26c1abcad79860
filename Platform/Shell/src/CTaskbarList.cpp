#include "CTaskbarList.h"

#include <dlfcn.h>

namespace {

// The program's window layer, found by name: this module does not carry one of its own.
using ShowTaskbarButtonFn = BOOL (*)(HWND, BOOL);

ShowTaskbarButtonFn ShowTaskbarButton() {
  static const auto function = reinterpret_cast<ShowTaskbarButtonFn>(dlsym(RTLD_DEFAULT, "McShowTaskbarButton"));
  return function;
}

HRESULT SetButton(HWND hwnd, BOOL show) {
  ShowTaskbarButtonFn function = ShowTaskbarButton();
  if (!function) return E_FAIL;
  return function(hwnd, show) ? S_OK : E_INVALIDARG;
}

}  // namespace

STDMETHODIMP CTaskbarList::HrInit() { return ShowTaskbarButton() ? S_OK : E_FAIL; }
STDMETHODIMP CTaskbarList::AddTab(HWND hwnd) { return SetButton(hwnd, TRUE); }
STDMETHODIMP CTaskbarList::DeleteTab(HWND hwnd) { return SetButton(hwnd, FALSE); }
// The desktop marks the active window's button itself, and has no full-screen mark to set.
STDMETHODIMP CTaskbarList::ActivateTab(HWND) { return S_OK; }
STDMETHODIMP CTaskbarList::SetActiveAlt(HWND) { return S_OK; }
STDMETHODIMP CTaskbarList::MarkFullscreenWindow(HWND, BOOL) { return S_OK; }
