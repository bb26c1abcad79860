// The browser's main window: tabs of content types over panels of tiles, the menus of samples, and the
// operations of the content service libraries with their progress window.
#pragma once

#include <Content/ContentTypes.h>
#include <SkinControls/CBaseControl.h>

#include <list>
#include <memory>

#include "CMCSamples.h"
#include "CSubmitProgress.h"
#include "CTabView.h"

class CTabButton;

class CAppDlg : public CDialog, public CBaseControl<CDialog> {
 public:
  enum { IDD = 100, IDR_MENU = 129, IDI_MAIN = 128, kTabsHeight = 26, kTileHeight = 130,
         ID_EXIT = 32771, ID_ABOUT = 32772, ID_INSTALL_ALL = 32773, ID_SAMPLE_FIRST = 32774, ID_SAMPLE_LAST = 32873,
         ID_TAB_FIRST = 32874, ID_TAB_LAST = 32974 };
  explicit CAppDlg(CWnd* parent = nullptr);
  ~CAppDlg() override;

  // The library callback: completion, status and progress of the running operation.
  static LONG WINAPI OperationCallback(LONG code, LONG_PTR value, void* userData);

  CTabView& TabView() { return m_wndTabView; }
  const std::list<CTabButton*>& Tabs() const { return m_tabs; }
  CSubmitProgress* Progress() const { return m_pProgress.get(); }
  int GetRecordCount() const { return m_nRecords; }
  SAMPLE_INFO* GetRecords() const { return m_pRecords; }
  const wchar_t* GetPath() const { return m_szPath; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnExit();
  afx_msg void OnAbout();
  afx_msg void OnInstallAll();
  afx_msg void OnSampleCommand(UINT id);
  afx_msg void OnTabCommand(UINT id);
  afx_msg LRESULT OnAppQuit(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnTabSelected(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnInstallSample(WPARAM wParam, LPARAM lParam);
  // A second start of the browser asks this one to come forward.
  afx_msg LRESULT OnActivateRequest(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  void BuildContent();
  CTabButton* MakeTab(const CString& caption, UINT id, BOOL first, CSamplesPanel* panel, CTabButton* previous);
  CSamplesPanel* MakePanel(LPCWSTR text);
  void AddTile(CSamplesPanel* panel, SAMPLE_INFO* record);
  void CheckForUpdate();
  BOOL SelectTab(CTabButton* tab);
  // Runs the progress window for a started operation; IDOK when it completed.
  INT_PTR RunProgress();
  // The folder browser; FALSE on cancel. initialise: open at the path buffer's folder.
  BOOL AskFolder(BOOL initialise);
  void ShowError(HRESULT hr);
  CMenu* SubMenu(int position);

  HICON m_hIcon = nullptr;
  std::unique_ptr<CMCSamples> m_pSamples;
  HMODULE m_hConfig = nullptr;
  HANDLE m_hCallback = nullptr;
  HANDLE m_hUpdateCallback = nullptr;
  SAMPLE_INFO* m_pRecords = nullptr;
  int m_nRecords = 0;
  std::unique_ptr<CSubmitProgress> m_pProgress;
  wchar_t m_szPath[1024] = {0};
  CTabView m_wndTabView;
  std::list<CTabButton*> m_tabs;
  CSize m_minTrack{-1, -1};
  HRESULT m_hrLast = S_OK;
  BOOL m_bClosing = FALSE;
  BOOL m_bListLoaded = FALSE;
  BOOL m_bProgressOpen = FALSE;
};
