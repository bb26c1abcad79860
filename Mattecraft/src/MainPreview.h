// The scene preview of the main window: the renderer's last picture painted into the preview control.
#pragma once

#include <SkinControls/CScenePreview.h>

class CRendering;

class CMainPreview : public CScenePreview {
 public:
  void SetRenderer(CRendering* renderer) { m_renderer = renderer; }
  // The picture is painted only while a scene is loaded; blank otherwise.
  void SetSceneLoaded(BOOL loaded);
  BOOL IsSceneLoaded() const { return m_loaded; }

 protected:
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  CRendering* m_renderer = nullptr;
  BOOL m_loaded = FALSE;
};
