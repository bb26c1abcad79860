// The "Objects" pane: the scene objects of the loaded set with a check mark each, and the meshes the
// operator adds or removes. It works on the renderer's objects list; every change is asked of the main
// window and shown only when the main window reports success.
#pragma once

#include <Rendering/SceneObject.h>
#include <SkinControls/CAppSettingsButton.h>
#include <SkinControls/CBaseTaskPage.h>
#include <SkinControls/CMCListView.h>

#include <vector>

class CObjectsPane : public CBaseTaskPage {
 public:
  enum { IDD = 190 };
  explicit CObjectsPane(CWnd* parent = nullptr);

  void EnableControls(BOOL enable) override;
  void ResetToDefaults() override { SetObjectsList(nullptr); }
  int GetPageID() override { return IDD; }

  // Not owned; null empties the pane.
  void SetObjectsList(CObjectsList* objects);
  // Ticks the merged video-plane entry when it is clear, without a message.
  void CheckVideoPlaneEntry();
  CSceneObject* GetObjectAt(int index) const;
  int GetMergedIndex() const { return m_nMerged; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

  // The texture name of source A, by which the objects of its video plane are known.
  CString VideoPlaneName() const;
  void OnCheckChanged(int item, BOOL state);
  void AddObject();
  void RemoveObject();

  CMCListView m_list;
  CAppSettingsButton m_btnAdd;
  CAppSettingsButton m_btnRemove;

 private:
  CObjectsList* m_pObjects = nullptr;
  std::vector<CSceneObject*> m_entries;
  int m_nMerged = -1;
};
