// The "Shadows" pane: switches source A's flat shadow on and off and shapes it. It keeps a copy of the
// shadow record and sends the whole record to the main window on each change by the operator.
#pragma once

#include <Rendering/ShadowSettings.h>
#include <SkinControls/CBaseTaskPage.h>
#include <SkinControls/CChromaTrack.h>
#include <SkinControls/CCustomStatic.h>
#include <SkinControls/CMCCheck.h>

class CShadowsPane : public CBaseTaskPage {
 public:
  enum { IDD = 189 };
  explicit CShadowsPane(CWnd* parent = nullptr);

  void EnableControls(BOOL enable) override;
  void ResetToDefaults() override {}
  int GetPageID() override { return IDD; }

  // Shows the record without sending it.
  void SetShadowSettings(const CShadowSettings& settings);
  const CShadowSettings& GetShadowSettings() const { return m_settings; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  INT* Field(UINT trackId);

  CChromaTrack m_tracks[6];
  CCustomStatic m_statics[12];
  CMCCheck m_chkEnabled;

 private:
  CShadowSettings m_settings;
};
