// The area under the tabs: holds the panels, shows one at a time and keeps them at its size.
#pragma once

#include <SkinControls/CBaseControl.h>

#include <list>

class CSamplesPanel;

class CTabView : public TBaseControl<CWnd> {
 public:
  ~CTabView() override;
  BOOL Create(const RECT& rect, CWnd* parent, UINT id = 0);
  // Takes ownership of a created panel.
  void AddPanel(CSamplesPanel* panel);
  // Hides every panel and shows this one; null changes nothing.
  void ShowPanel(CSamplesPanel* panel);
  const std::list<CSamplesPanel*>& Panels() const { return m_panels; }

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void DeletePanels();
  std::list<CSamplesPanel*> m_panels;
};
