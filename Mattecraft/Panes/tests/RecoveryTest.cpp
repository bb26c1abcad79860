/*
 * Plays the start after a crash with real files: a child program is killed, a recovery object
 * opened on the same folder finds the failed session, and the recovery dialog is worked by a step
 * inside its modal loop. One test accepts everything and follows the report to a local server; the
 * other deletes the backup first and cancels. The failed session is dropped last, because the
 * backup path and the report come from it.
 */
#include "CRecoveryDlg.h"
#include "CReportUpload.h"
#include "CSubmitProgress.h"
#include "PanesTestSupport.h"

#include <Recovery/BugReport.h>
#include <Recovery/MattecraftRecovery.h>

#include <sys/stat.h>

#include <memory>

namespace {

// Cuts each character down to a char, so it is right only for ASCII text; null becomes an empty
// string.
std::string Narrow(LPCWSTR text) {
  std::wstring wide(text ? text : L"");
  return std::string(wide.begin(), wide.end());
}

// The whole road after a killed run: the dialog offers the backed-up project, "Details..." keeps its
// choice, the project comes back and the report reaches the report page.
TEST(RecoveryDialog, AfterAKilledRunOffersTheSessionRestoresItsProjectAndSendsTheReport) {
  TempFolder temp;
  const std::string id = KilledRun(temp.Path());
  ASSERT_FALSE(id.empty()) << "the recovery child did not run";
  CMattecraftRecovery recovery(temp.WPath().c_str());
  CRecoverySession* failed = recovery.GetFailedSession();
  ASSERT_NE(nullptr, failed);
  EXPECT_EQ(id, Narrow(failed->GetID()));

  CRecoveryDlg dialog;
  dialog.SetRecovery(&recovery);
  // The starting -1 is no check state, so a stage that never ran makes the expectations below
  // fail.
  int restore = -1, send = -1, detailsChecked[2] = {-1, -1};
  bool restoreEnabled = false, detailsEnabled = false;
  CString okLabel;
  int stage = 0;
  INT_PTR result = RunModal(dialog, [&](CDialog& d) {
    auto& self = static_cast<CRecoveryDlg&>(d);
    CBugReportDlg* details = self.GetBugReportDlg();
    // One stage runs per timer tick. A stage that finds its window not yet open takes the
    // increment back and is tried again at the next tick.
    switch (stage++) {
      case 0:
        restore = Checked(d, 1244);
        send = Checked(d, 1245);
        restoreEnabled = Enabled(d, 1244);
        detailsEnabled = Enabled(d, 1246);
        SaveScreenshot(d.m_hWnd, "recovery");
        // Posted, not sent: sending would run the details dialog's loop inside this step, and the
        // later stages would never be called.
        d.PostMessage(WM_COMMAND, MAKEWPARAM(1246, BN_CLICKED), 0);  // "Details..." runs its own loop
        return true;
      case 1:  // inside the bug report dialog: drop the system information
        if (!details || !::IsWindow(details->m_hWnd)) {
          --stage;
          return true;
        }
        okLabel = TextOf(*details, IDOK);
        Click(::GetDlgItem(details->m_hWnd, 1238));
        Click(::GetDlgItem(details->m_hWnd, IDOK));
        return true;
      case 2:
        d.PostMessage(WM_COMMAND, MAKEWPARAM(1246, BN_CLICKED), 0);
        return true;
      case 3:
        if (!details || !::IsWindow(details->m_hWnd)) {
          --stage;
          return true;
        }
        detailsChecked[0] = Checked(*details, 1233);
        detailsChecked[1] = Checked(*details, 1238);
        // Cancelling the second opening must leave the choice confirmed in the first one, which
        // the flags below are checked against.
        details->EndDialog(IDCANCEL);
        return true;
      default:
        // A modal child keeps its owner disabled, so the click on the default button has to wait
        // until the details are gone.
        if (details && ::IsWindow(details->m_hWnd)) return true;
        Click(::GetDlgItem(d.m_hWnd, IDOK));
        return false;
    }
  });
  ASSERT_EQ(IDOK, result);
  EXPECT_EQ(BST_CHECKED, restore);
  EXPECT_TRUE(restoreEnabled);
  EXPECT_EQ(BST_CHECKED, send);
  EXPECT_TRUE(detailsEnabled);
  EXPECT_EQ(CString(L"&Ok"), okLabel);
  EXPECT_EQ(BST_CHECKED, detailsChecked[0]);
  EXPECT_EQ(BST_UNCHECKED, detailsChecked[1]) << "the second opening shows the first choice";
  EXPECT_EQ(1, dialog.GetRestoreResult());
  EXPECT_EQ(1, dialog.GetSendResult());
  ASSERT_NE(nullptr, dialog.GetBugReportDlg());
  const DWORD flags = dialog.GetBugReportDlg()->GetFlags();
  // Compared as a whole, so the system information's bit must be gone and no other bit may have
  // crept in.
  EXPECT_EQ(static_cast<DWORD>(BUGREPORT_LOG | BUGREPORT_SESSION | BUGREPORT_MEDIAINFO), flags);

  // The project the killed run was working on comes back from its backup.
  EXPECT_EQ("backup of kill", ReadWholeFile(Narrow(failed->GetBackupFile())));

  // The report built from the choice reaches the report page with its ID.
  ASSERT_EQ(0, mkdir((temp.Path() + "/server").c_str(), 0700));
  // The server has a folder of its own, which keeps its numbered files apart from the recovery
  // data.
  UploadServer server(temp.Path() + "/server", "ok");
  std::unique_ptr<CBugReport> report(failed->CreateBugReport(flags, nullptr, nullptr));
  ASSERT_NE(nullptr, report);
  // Set up only now, so the single text expected below can only come from the upload.
  BoxAnswers boxes;
  boxes.answers = {IDOK};
  EXPECT_EQ(IDOK, UploadBugReport(nullptr, *report, server.Url().c_str()));
  ASSERT_FALSE(server.Bodies().empty());
  std::string all;
  // Heads and bodies are joined because the ID may stand in either.
  for (const std::string& part : server.Heads()) all += part;
  for (const std::string& part : server.Bodies()) all += part;
  EXPECT_NE(std::string::npos, all.find(Narrow(report->GetReportID())));
  ASSERT_EQ(1u, boxes.texts.size());
  EXPECT_EQ(L"Report successfully sent.", boxes.texts[0]);
  report.reset();
  recovery.DropFailedSession();
}

TEST(RecoveryDialog, WithoutBackupOnlyTheReportIsOfferedAndCancelAsksFirst) {
  TempFolder temp;
  ASSERT_FALSE(KilledRun(temp.Path()).empty());
  CMattecraftRecovery recovery(temp.WPath().c_str());
  ASSERT_NE(nullptr, recovery.GetFailedSession());
  std::string backup = Narrow(recovery.GetFailedSession()->GetBackupFile());
  // The session is still found as failed, but the file its project would come back from is gone.
  ASSERT_EQ(0, ::unlink(backup.c_str()));

  CRecoveryDlg dialog;
  dialog.SetRecovery(&recovery);
  BoxAnswers boxes;
  // The first attempt to close is answered with No, the second with Yes.
  boxes.answers = {IDNO, IDYES};
  struct State {
    int restore;
    bool restoreEnabled, details, ok;
  };
  std::vector<State> states;
  int closes = 0;
  INT_PTR result = RunModal(dialog, [&](CDialog& d) {
    // Only the first tick enters this block, since it fills states. It leaves three entries: as
    // opened, with sending off, and with sending on again.
    if (states.empty()) {
      auto take = [&] { states.push_back({Checked(d, 1244), Enabled(d, 1244), Enabled(d, 1246), Enabled(d, IDOK)}); };
      take();
      Click(::GetDlgItem(d.m_hWnd, 1245));  // send off: nothing left to do
      take();
      Click(::GetDlgItem(d.m_hWnd, IDOK));  // disabled: no effect
      Click(::GetDlgItem(d.m_hWnd, 1245));
      take();
    }
    ++closes;
    // Sent, so the question has been asked and answered when the call returns. After No, closes is
    // 1 and the step is called again; after Yes it is 2 and the stepping ends.
    d.SendMessage(WM_CLOSE, 0, 0);  // No keeps the dialog, Yes ends it
    return closes < 2;
  });
  EXPECT_EQ(IDCANCEL, result);
  EXPECT_EQ(2, closes);
  ASSERT_EQ(3u, states.size());
  EXPECT_EQ(BST_UNCHECKED, states[0].restore);
  EXPECT_FALSE(states[0].restoreEnabled);
  EXPECT_TRUE(states[0].details);
  EXPECT_TRUE(states[0].ok);
  EXPECT_FALSE(states[1].details);
  EXPECT_FALSE(states[1].ok);
  EXPECT_TRUE(states[2].details);
  EXPECT_TRUE(states[2].ok);
  // Two texts show that each attempt to close asked, and that the disabled default button brought
  // up no box.
  ASSERT_EQ(2u, boxes.texts.size());
  EXPECT_EQ(L"You want to delete recovered files and bug reports?", boxes.texts[0]);
  EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), boxes.types[0]);
  EXPECT_EQ(1, dialog.GetRestoreResult()) << "results are only stored by the default button";
  recovery.DropFailedSession();
}

}  // namespace
