/*
 * Holds a window's DC, frame included, until destruction; a null window means the screen.
 */
#include <Mfc/CWindowDC.h>
#include <Mfc/CWnd.h>

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->GetSafeHwnd() : nullptr) { Attach(::GetWindowDC(m_hWnd)); }

CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }
