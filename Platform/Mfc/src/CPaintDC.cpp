/*
 * Pairs BeginPaint with EndPaint over the object's life, using the same window and m_ps.
 */
#include <Mfc/CPaintDC.h>
#include <Mfc/CWnd.h>

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->GetSafeHwnd()) { Attach(::BeginPaint(m_hWnd, &m_ps)); }

CPaintDC::~CPaintDC() {
  Detach();
  ::EndPaint(m_hWnd, &m_ps);
}
