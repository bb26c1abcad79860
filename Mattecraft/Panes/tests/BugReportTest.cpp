/*
 * Checks the bug report dialog: which parts are ticked when it opens, when its default button is
 * enabled, and what it hands back. The first test compares a dialog that has a recovery session
 * with one that has none. The second clicks through a list of steps on one dialog, with a hook
 * answering the file dialog, then reopens the same object to see that the choices were kept.
 */
#include "CBugReportDlg.h"
#include "PanesTestSupport.h"

#include <Recovery/BugReport.h>
#include <Recovery/MattecraftRecovery.h>
#include <Shell/CommDlg.h>
#include <Shell/FileDialogHook.h>
#include <Win32/FileApi.h>

namespace {

// The order matters: the checked arrays below are matched to these boxes by index.
const UINT kBoxes[] = {1233, 1238, 1239, 1240, 1242, 1243};

TEST(BugReportDialog, OpensWithTheDefaultPartsOnlyForARecoverySession) {
  TempFolder temp;
  CMattecraftRecovery recovery(temp.WPath().c_str());
  struct Case {
    CMattecraftRecovery* recovery;
    int checked[6];
    bool ok;
  };
  const Case cases[] = {{&recovery, {1, 1, 1, 1, 0, 0}, true}, {nullptr, {0, 0, 0, 0, 0, 0}, false}};
  for (const Case& c : cases) {
    CBugReportDlg dialog;
    dialog.SetRecovery(c.recovery);
    int checked[6] = {};
    // Each starts at the opposite of what is expected, apart from ok in the case without recovery,
    // so a callback that never ran would make the test fail.
    bool ok = false, browse = true, clear = true, readOnly = false;
    CString label;
    RunModal(dialog, [&](CDialog& d) {
      for (int i = 0; i < 6; ++i) checked[i] = Checked(d, kBoxes[i]);
      ok = Enabled(d, IDOK);
      browse = Enabled(d, 1174);
      clear = Enabled(d, 1175);
      readOnly = (::GetWindowLongW(::GetDlgItem(d.m_hWnd, 1241), GWL_STYLE) & ES_READONLY) != 0;
      label = TextOf(d, IDOK);
      if (c.recovery) SaveScreenshot(d.m_hWnd, "bug_report");
      d.EndDialog(IDCANCEL);
      return false;
    });
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c.checked[i], checked[i]) << kBoxes[i];
    EXPECT_EQ(c.ok, ok);
    EXPECT_FALSE(browse);
    EXPECT_FALSE(clear);
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(CString(L"&Submit"), label);
    // 15 has four bits set, as many as the boxes ticked for a session. The flags are there
    // although the dialog was cancelled.
    EXPECT_EQ(c.recovery ? 15u : 0u, dialog.GetFlags()) << "Cancel stores no box";
  }
}

// Clicks on the boxes, each followed by the default button's state.
TEST(BugReportDialog, DefaultButtonFollowsTheBoxesAndTheirInputs) {
  TempFolder temp;
  WriteWholeFile(temp.Path() + "/clip.txt", "notes");
  const std::wstring chosen = temp.WPath() + L"/clip.txt";
  FileDialogRequest asked;
  // Answers the open dialog without showing it and keeps the request, whose caption and flags are
  // checked later. The lambda refers to locals of this test, so the previous hook is put back once
  // the dialog has closed.
  FileDialogHook previous = SetFileDialogHook([&](const FileDialogRequest& request) {
    asked = request;
    FileDialogAnswer answer;
    answer.accepted = true;
    answer.paths.push_back(chosen);
    return answer;
  });
  WCHAR start[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, start);
  const std::wstring startFolder = start;
  CBugReportDlg dialog;
  dialog.SetOkMode();
  struct Step {
    UINT click;
    const wchar_t* description;  // typed into 1241 when not null
    bool ok;
  };
  // State carries over from step to step, so the order counts. The second click on 1242 unticks
  // the box that the first one ticked, which leaves only the details, still without text, and so a
  // disabled button.
  const Step steps[] = {
      {1233, nullptr, true},  {1233, nullptr, false},  // log on and off: nothing chosen
      {1242, nullptr, false},                          // own file without a path
      {1174, nullptr, true},                           // "..." picks a file
      {1175, nullptr, false},                          // "X" empties it
      {1174, nullptr, true},  {1243, nullptr, true},   // details without text keeps the file
      {1242, nullptr, false}, {0, L"It froze", true},  // only details: text counts
  };
  std::vector<bool> seen;
  bool clearAfterPick = false, writable = false;
  CString label;
  INT_PTR result = RunModal(dialog, [&](CDialog& d) {
    label = TextOf(d, IDOK);
    for (const Step& s : steps) {
      // A step with 0 clicks nothing and only types its text.
      if (s.click) Click(::GetDlgItem(d.m_hWnd, static_cast<int>(s.click)));
      if (s.description) d.SetDlgItemText(1241, s.description);
      Pump();
      seen.push_back(Enabled(d, IDOK));
      // Once true it stays true, so later steps cannot overwrite what was seen after a pick.
      if (s.click == 1174 && !clearAfterPick) clearAfterPick = Enabled(d, 1175);
      if (s.click == 1243)
        writable = (::GetWindowLongW(::GetDlgItem(d.m_hWnd, 1241), GWL_STYLE) & ES_READONLY) == 0;
    }
    Click(::GetDlgItem(d.m_hWnd, IDOK));
    return false;
  });
  SetFileDialogHook(previous);
  // The open dialog moves the current folder to the chosen file's, which goes with the test.
  ::SetCurrentDirectoryW(startFolder.c_str());
  EXPECT_EQ(CString(L"&Ok"), label);
  // The sizes must match before the loop indexes both lists.
  ASSERT_EQ(std::size(steps), seen.size());
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(steps[i].ok, seen[i]) << "step " << i;
  EXPECT_TRUE(clearAfterPick);
  EXPECT_TRUE(writable);
  EXPECT_EQ(L"Open File...", asked.caption);
  EXPECT_TRUE(asked.flags & OFN_FILEMUSTEXIST);
  ASSERT_EQ(IDOK, result);
  // The log box was ticked and unticked and the file box ended unticked, so only the details flag
  // is left.
  EXPECT_EQ(static_cast<DWORD>(BUGREPORT_DETAILS), dialog.GetFlags());
  ASSERT_NE(nullptr, dialog.GetFilePath()) << "the path edit kept the file when its box was unchecked";
  EXPECT_EQ(chosen, dialog.GetFilePath());
  ASSERT_NE(nullptr, dialog.GetDescription());
  EXPECT_EQ(std::wstring(L"It froze"), dialog.GetDescription());

  // Reopened, it shows the choice made before.
  int details = -1, file = -1;
  CString path, text;
  // The same object is used again, so what it shows now comes from the members that OK filled. The
  // file's path must be back even though its box is unticked.
  RunModal(dialog, [&](CDialog& d) {
    details = Checked(d, 1243);
    file = Checked(d, 1242);
    path = TextOf(d, 1176);
    text = TextOf(d, 1241);
    d.EndDialog(IDCANCEL);
    return false;
  });
  EXPECT_EQ(BST_CHECKED, details);
  EXPECT_EQ(BST_UNCHECKED, file);
  EXPECT_EQ(CString(chosen.c_str()), path);
  EXPECT_EQ(CString(L"It froze"), text);
}

}  // namespace
