#include "CTaskbarList.h"

STDMETHODIMP CTaskbarList::HrInit() { return S_OK; }
STDMETHODIMP CTaskbarList::AddTab(HWND) { return S_OK; }
STDMETHODIMP CTaskbarList::DeleteTab(HWND) { return S_OK; }
STDMETHODIMP CTaskbarList::ActivateTab(HWND) { return S_OK; }
STDMETHODIMP CTaskbarList::SetActiveAlt(HWND) { return S_OK; }
STDMETHODIMP CTaskbarList::MarkFullscreenWindow(HWND, BOOL) { return S_OK; }
