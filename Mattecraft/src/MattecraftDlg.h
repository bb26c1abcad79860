// The main window: a dialog that lives as long as the program and is its message hub.
#pragma once

#include <Mfc/AfxWin.h>
#include <Recovery/AppRecovery.h>
#include <Recovery/MattecraftRecovery.h>
#include <SkinControls/CMCLocation.h>
#include <SkinControls/CTimeLine.h>
#include <SkinControls/CTimeLineEdit.h>

#include <string>

#include "MainPreview.h"

class CAppSettings;
class CBugReport;
class CBaseTaskPage;
class CRendering;
class CSourcePane;
class CVideoTextureStream;
class CXPCustomTaskBar;

// The product target written into recovery sessions.
void GetProductTarget(char* buffer, size_t size);
// The bug-report upload page (HKEY_CURRENT_USER "Software\Mattecraft" "ReportUrl"); empty when not set.
std::wstring ReportUrl();

class CMattecraftDlg : public CDialog, public CAppRecovery {
 public:
  CMattecraftDlg();
  ~CMattecraftDlg() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnOK() override {}
  void OnCancel() override {}

  void SaveSettings();
  BOOL CheckComponents();
  HRESULT CheckGraphicsCaps();
  void Recover(LPCWSTR commandLine) override;
  void SetModified(BOOL modified);

  // Project and scene.
  void OpenProject(const std::string& path);
  BOOL OpenScene(const std::string& path);
  void ProcessCommandLine();
  void CheckRecovery();
  void UpdateTitle();
  // Writes the current project into the recovery session's backup file.
  void TakeBackup();

  // Output, transport and camera.
  void StartOutput(BOOL record);
  void StopOutput();
  // Drops the mouse input that came while an output started or stopped.
  void DropClicksMadeMeanwhile();
  void UpdateControls();
  void UpdateRangeTexts();
  void UpdateCameraValues();
  void SetDisplayMode(int mode);
  void OnAnimationSelected();

  // Tools and Help.
  void ShowStartScreen(BOOL showOnStartup);
  // Uploads a built report with the progress window; IDOK when it arrived.
  INT_PTR UploadBugReport(CBugReport* report);
  void StartUpdater();
  // Ends the running dialog of a Tools or Help command or the start screen (quitting).
  void EndToolDialogs();
  int EndModalWindows();

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnClose();
  afx_msg LRESULT OnAppQuit(WPARAM, LPARAM);
  afx_msg LRESULT OnQueryEndSession(WPARAM, LPARAM);
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnFileNew();
  afx_msg void OnFileLoadProject();
  afx_msg void OnFileSave();
  afx_msg void OnFileSaveAs();
  afx_msg void OnFileLoadScene();
  afx_msg void OnExit();
  afx_msg void OnUndo();
  afx_msg void OnRedo();
  afx_msg void OnAbout();
  afx_msg void OnOptions();
  afx_msg void OnContentBrowser();
  afx_msg void OnStartupScreen();
  afx_msg void OnHelpContent();
  afx_msg void OnForum();
  afx_msg void OnReportBug();
  DECLARE_MESSAGE_MAP()

 private:
  void RegisterFileTypes();
  void PlaceWindow();
  // Stops output and frees the renderer, the panes and, last, the settings they point at.
  void TearDown();
  void EnableCommand(UINT id, BOOL enable);
  void EnableControl(UINT id, BOOL enable);
  void ShowControl(UINT id, BOOL show);
  BOOL IsControlActive(UINT id);
  // Asks whether to save a modified project; TRUE when the caller may go on.
  void AskSave();
  void ReplacePlaceholder(CWnd& control, UINT id, LPCWSTR className, LPCWSTR name);
  void TransportUpdate(LONGLONG position, bool keyFramePart, bool loadedCondition);
  void KeyFramePart(bool loaded);
  void RangeButtons(LONGLONG position);
  void SeekTo(LONGLONG position);
  void OnPositionChanged(LONGLONG position, BOOL byCode);
  void OnKeyFrameMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnValueEdited(UINT id, int value);
  void OnAnimationScale(LPARAM change);
  void OnGraphError(HRESULT hr);
  bool ByFrames();
  void ClearAnimationEntries();
  void FillAnimationEntries();
  void UndoOrRedo(bool undo);
  // Task bar and panes.
  void CreateTaskBar();
  void RestorePanes();
  void StorePanes();
  void UpdatePaneChecks();
  BOOL OnPaneCommand(UINT id);

  // Panes, sources and layout (MattecraftDlgPanes.cpp, MattecraftDlgSources.cpp, MattecraftDlgLayout.cpp).
 public:
  BOOL SetSourceFile(CSourcePane* pane, int type, const char* path, const char* streamName, const char* textureName);
  void PlacePreview();

 private:
  CBaseTaskPage* FindPane(int page);
  void GivePanesSettings();
  // The panes after a scene was opened (loaded) or closed or its load failed.
  void ScenePanes(BOOL loaded);
  // The panes after a project was loaded: every value from the renderer.
  void FillPanesFromRenderer();
  // Messages of the panes and the renderer's streams; FALSE when the message is not one of them.
  BOOL OnPaneMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  LRESULT OnPaneToggled(WPARAM wParam, LPARAM lParam);
  LRESULT OnEffectMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnSourceFileSelected(WPARAM wParam, LPARAM lParam);
  LRESULT OnSourceMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnOutputMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void ShowOutputOptions(int type);
  // The end of a stream's media (1177 and 1280); TRUE when it was the main stream's.
  void StreamEnded(CVideoTextureStream* stream);
  // The source slot's stream and texture names from the settings, with their defaults.
  void SourceNames(int page, std::string* streamName, std::string* textureName);
  void RemoveAnimationEntry(const char* name);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);

  std::string m_projectPath;
  CRendering* m_renderer = nullptr;
  CAppSettings* m_settings = nullptr;
  BYTE m_modified = 0;
  int m_rendererOption = 0;
  int m_recording = 0;
  int m_angleDisplay = 0;
  CMattecraftRecovery m_recovery;
  int m_showStartScreen = 1;
  CMainPreview m_preview;
  unsigned long long m_previewSerial = 0;  // the renderer's picture the preview was last asked to show
  CXPCustomTaskBar* m_taskBar = nullptr;
  CTimeLine m_timeLine;
  CTimeLineEdit m_renderStart;
  CTimeLineEdit m_renderStop;
  CTimeLineEdit m_length;
  CTimeLineEdit m_position;
  CMCLocation m_location[3];
  HICON m_icon = nullptr;
  BOOL m_closed = FALSE;
};
