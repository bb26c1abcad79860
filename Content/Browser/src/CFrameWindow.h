// The plain child that holds a panel's tiles, filled with its background colour.
#pragma once

#include <SkinControls/CBaseControl.h>

class CFrameWindow : public TBaseControl<CWnd> {
 public:
  BOOL Create(const RECT& rect, CWnd* parent, UINT id = 0);

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()
};
