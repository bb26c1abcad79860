// The test side of the dialogs: modal runs driven from a timer inside their loop, message box
// answers, screenshots, the report page and a run of the program that is killed.
#pragma once

#include <GdiPlus/GdiPlus.h>
#include <Mfc/AfxWin.h>
#include <User/WindowSurface.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

void Pump();

// Runs the dialog modally; step is called from a 10 ms timer inside its loop until it returns false.
// The step also runs while a dialog it opened runs its own loop. After 1000 ticks the dialog is ended with -2 so that a stuck window cannot hang the test.
INT_PTR RunModal(CDialog& dialog, std::function<bool(CDialog&)> step);

// Answers message boxes from a list (No when it runs out) and records their texts.
struct BoxAnswers {
  BoxAnswers();
  ~BoxAnswers();
  std::vector<int> answers;
  std::vector<std::wstring> texts;
  std::vector<UINT> types;

 private:
  McMessageBoxHook m_previous;
};

// Saves the top-level window as it shows now into screens/<name>.png of the test's folder.
void SaveScreenshot(HWND window, const char* name);

// The report page, a Python server on 127.0.0.1 (modes ok, error, stall).
class UploadServer {
 public:
  UploadServer(const std::string& folder, const char* mode);
  ~UploadServer();
  std::wstring Url() const;
  std::string ReadLine(int timeoutMs);
  // Bodies and heads of the requests that were answered, in order.
  std::vector<std::string> Bodies() const { return Files(".body"); }
  std::vector<std::string> Heads() const { return Files(".head"); }

 private:
  std::vector<std::string> Files(const char* extension) const;
  std::string m_folder;
  int m_pid = 0;
  int m_out = -1;
  int m_port = 0;
};

// A temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& Path() const { return m_path; }
  std::wstring WPath() const { return std::wstring(m_path.begin(), m_path.end()); }

 private:
  std::string m_path;
};

// Runs the program's recovery child under base and kills it once it has written its backup; returns
// the session ID it reported (empty when it could not run).
std::string KilledRun(const std::string& base);

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& data);

// A left click at the middle of a control, as the mouse gives it; then the queue is pumped.
void Click(HWND control);
// The check state a skinned check box holds.
int Checked(CWnd& dialog, UINT id);
bool Enabled(CWnd& dialog, UINT id);
CString TextOf(CWnd& dialog, UINT id);

// Calls run (which runs a modal loop) while step is called from a 10 ms timer inside that loop until it
// returns false; after 1000 ticks the step is called no more.
void WhileModal(std::function<bool()> step, const std::function<void()>& run);

// A key pressed and released on a control, which gets the focus first; then the queue is pumped.
void PressKey(HWND control, UINT key);

// The main window's side of a pane: records the panes' messages (1176 to 1325) with a text copy of
// what they carry, made by decode during the call, and answers with answer (1 without one).
struct Heard {
  UINT msg;
  std::string detail;
};
class RecordingOwner : public CWnd {
 public:
  BOOL Make();
  std::vector<Heard> heard;
  std::function<std::string(UINT, WPARAM, LPARAM)> decode;
  std::function<LRESULT(UINT, WPARAM, LPARAM)> answer;
  // The numbers heard, in order, and forgets them.
  std::vector<UINT> TakeMessages();

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// A press and release near one end of a chroma track: its largest (right) or smallest value.
void PressTrackEnd(HWND track, bool right);

// A pane of type P made on its template as the child of a recording owner, shown, with the queue pumped.
template <class P>
class PaneOnOwner : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(owner.Make());
    ASSERT_TRUE(pane.Create(P::IDD, &owner));
    pane.ShowWindow(SW_SHOW);
    Pump();
  }
  void TearDown() override {
    pane.DestroyWindow();
    owner.DestroyWindow();
    Pump();
  }
  HWND Item(UINT id) { return ::GetDlgItem(pane.m_hWnd, static_cast<int>(id)); }
  RecordingOwner owner;
  P pane;
};
