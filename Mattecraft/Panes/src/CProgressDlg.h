// The borderless window that shows the current loading step and a bar while a scene or project loads
// on the main window's thread. It runs on a thread of its own (Start/Stop); the loading callbacks
// reach its controls by window messages and are dropped while it is not up.
#pragma once

#include "CProjectLoadingCallback.h"

#include <Mfc/AfxWin.h>
#include <SkinControls/CCustomStatic.h>
#include <SkinControls/CMCProgress.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

class CProgressDlg : public CDialog, public CProjectLoadingCallback {
 public:
  enum { IDD = 165 };
  CProgressDlg();
  ~CProgressDlg() override;

  void SetOwnerWindow(CWnd* owner) { m_pOwnerWnd = owner; }

  // Starts the progress thread unless one runs.
  void Start();
  // Ends the window and waits up to timeoutMs for its thread. FALSE when the thread did not end in
  // time: it is then left to end on its own and joined by the next Start or the destructor.
  BOOL Stop(DWORD timeoutMs = 1000);
  BOOL IsRunning();
  // Waits up to timeoutMs until the window is up; FALSE when it is not.
  BOOL WaitShown(DWORD timeoutMs);
  // The window while it is up, else null.
  HWND GetShownWindow() const { return m_hUp; }
  // The step text shown now (empty while the window is not up).
  std::wstring GetStepText();

  void StartedLoad(Stage::StageScene* scene) override;
  void CreatedSceneManager(Stage::StageScene* scene, Ogre::SceneManager* sceneManager) override;
  void LoadingResourceLocations(Stage::StageScene* scene) override;
  void LoadingRenderTexture(Stage::StageScene* scene, Stage::RenderTextureParameters& parameters) override;
  void LoadingSceneFile(Stage::StageScene* scene, const std::string& fileName,
                        const std::string& resourceGroupName) override;
  void LoadingSkyBox(Stage::StageScene* scene, Stage::SkyBoxParameters& parameters) override;
  void LoadingSkyPlane(Stage::StageScene* scene, Stage::SkyPlaneParameters& parameters) override;
  void LoadingEntity(Stage::StageScene* scene, Stage::Types::EntityParameters& parameters) override;
  void LoadingPlane(Stage::StageScene* scene, Stage::Types::PlaneParameters& parameters) override;
  void CreatedLight(Stage::StageScene* scene, Ogre::Light* light) override;
  void CreatedCamera(Stage::StageScene* scene, Ogre::Camera* camera) override;
  void CreatedMesh(Stage::StageScene* scene, Ogre::MeshPtr mesh) override;
  void CreatedEntity(Stage::StageScene* scene, Ogre::Entity* entity) override;
  void CreatedNode(Stage::StageScene* scene, Ogre::SceneNode* node) override;
  void CreatedTerrain(Stage::StageScene* scene, const std::string& dataFile) override;
  void UpdatedLoadProgress(Stage::StageScene* scene, float progress) override;
  void FinishedLoad(Stage::StageScene* scene, bool success) override;

  void InitializingGraphicsEngine() override;
  void StartedProjectLoad() override;
  void LoadingVideoStreams() override;
  void LoadingOutputSettings() override;
  void LoadingAnimationSettings() override;
  void FinishedProjectLoad() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnClose();
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

  CCustomStatic m_stTitle;
  CCustomStatic m_stStep;
  CMCProgress m_progress;

 private:
  void ShowStep(const std::string& text);
  void ShowStep(const std::string& format, const std::string& name);
  HWND StepWindow();
  void Run();
  void JoinIfEnded(DWORD timeoutMs);

  CWnd* m_pOwnerWnd = nullptr;
  std::mutex m_lock;
  std::thread m_thread;
  std::future<void> m_ended;
  // Set by Stop: a window that comes up afterwards closes at once.
  std::atomic<bool> m_stopping{false};
  // The window's handle while its modal loop runs, for the loading thread.
  std::atomic<HWND> m_hUp{nullptr};
  std::mutex m_shownLock;
  std::condition_variable m_shown;
  HBRUSH m_hBackBrush = nullptr;
};
