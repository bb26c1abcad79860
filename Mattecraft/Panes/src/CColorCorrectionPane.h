// The "Color Correction" pane: brightness, red, green, blue and saturation of one target at a time (the
// rendered scene or a video stream). The pane owns its targets; each move of a track is written into
// the current target, which is then sent to the main window.
#pragma once

#include <Rendering/ColorCorrectionTarget.h>
#include <SkinControls/CBaseTaskPage.h>
#include <SkinControls/CChromaTrack.h>
#include <SkinControls/CCustomStatic.h>
#include <SkinControls/CMCComboBox.h>

#include <vector>

class CColorCorrectionPane : public CBaseTaskPage {
 public:
  enum { IDD = 188 };
  explicit CColorCorrectionPane(CWnd* parent = nullptr);
  ~CColorCorrectionPane() override;

  void EnableControls(BOOL enable) override;
  void ResetToDefaults() override;
  int GetPageID() override { return IDD; }

  // A new target with a copy of the name and the values, controlling holder.
  void AddTarget(const CColorsInfo& colors, LPCWSTR name, CColorsInfoValue* holder);
  // Takes ownership; a target without a name or holder, or already listed, is ignored (and not taken).
  void InsertTarget(CColorCorrectionTarget* target);
  CColorCorrectionTarget* FindTarget(LPCWSTR name) const;
  CColorCorrectionTarget* GetTargetAt(int index) const;
  int IndexOfTarget(const CColorCorrectionTarget* target) const;
  // Deletes the target, listed or not.
  void RemoveTarget(CColorCorrectionTarget* target);
  void RemoveAllTargets();
  CColorCorrectionTarget* GetCurrentTarget() const { return m_pCurrent; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  void UpdateTargetState();
  void LoadCurrentTarget();
  void EnableTracks();

  CChromaTrack m_tracks[5];
  CCustomStatic m_statics[11];
  CMCComboBox m_cbTarget;

 private:
  std::vector<CColorCorrectionTarget*> m_targets;
  CColorCorrectionTarget* m_pCurrent = nullptr;
};
