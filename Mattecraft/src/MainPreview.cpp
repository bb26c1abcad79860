/*
 * Draws the preview through the renderer while a scene is loaded and asks for a repaint when that
 * state flips.
 */
#include "MainPreview.h"

#include <Rendering/Rendering.h>

BEGIN_MESSAGE_MAP(CMainPreview, CScenePreview)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CMainPreview::SetSceneLoaded(BOOL loaded) {
  if (m_loaded == loaded) return;
  m_loaded = loaded;
  SetPaintBackground(!loaded);
  if (GetSafeHwnd()) Invalidate(TRUE);
}

void CMainPreview::OnPaint() {
  // Stands before the return so that an empty preview is validated too.
  CPaintDC dc(this);
  if (!m_loaded || !m_renderer) return;
  CRect r;
  GetClientRect(&r);
  m_renderer->DrawPreview(dc.m_hDC, r);
}
