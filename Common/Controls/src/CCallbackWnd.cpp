/*
 * Delivers a control's messages to its owner window, sent or posted, and answers 0 or FALSE while
 * there is none.
 */
#include <SkinControls/CCallbackWnd.h>

LRESULT CCallbackWnd::Send(UINT msg, WPARAM wParam, LPARAM lParam) {
  return m_hOwner ? ::SendMessageW(m_hOwner, msg, wParam, lParam) : 0;
}

BOOL CCallbackWnd::Post(UINT msg, WPARAM wParam, LPARAM lParam) {
  return m_hOwner ? ::PostMessageW(m_hOwner, msg, wParam, lParam) : FALSE;
}

LRESULT CCallbackWnd::AdoptParentAndSend(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The parent is taken once; a later change of parent does not change the owner.
  if (!m_hOwner && window) m_hOwner = ::GetParent(window);
  // The qualified name bypasses virtual dispatch: an override of Send that calls this method would
  // otherwise recurse without end.
  return CCallbackWnd::Send(msg, wParam, lParam);
}
