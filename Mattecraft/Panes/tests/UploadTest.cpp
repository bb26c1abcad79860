/*
 * Sends a bug report to a local test server and checks the progress window, the message boxes and
 * the result. The modal window runs in one callable while another acts on it from inside, and
 * prepared answers stand in for the operator at message boxes. The server's mode decides the
 * course: success, an error answer or a stall. Two further tests use the progress window alone,
 * for calls from a worker thread and for an end that comes before the window exists.
 */
#include "CReportUpload.h"
#include "CSubmitProgress.h"
#include "PanesTestSupport.h"

#include <Com/Com.h>
#include <Recovery/BugReport.h>

#include <sys/stat.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

struct UploadTest : ::testing::Test {
  void SetUp() override {
    ::CoInitialize(nullptr);
    ASSERT_EQ(0, mkdir((temp.Path() + "/server").c_str(), 0700));
    // The log must exist before it is added to the report. Its long run of one letter is easy to
    // find again in what the server receives.
    WriteWholeFile(temp.Path() + "/Session.log", std::string(200000, 'L'));
    report = std::make_unique<CBugReport>((temp.WPath() + L"/Report/").c_str(), L"{00000000-0000-0000-0000-000000000001}");
    ASSERT_TRUE(report->AddFile((temp.WPath() + L"/Session.log").c_str(), TRUE));
  }
  TempFolder temp;
  std::unique_ptr<CBugReport> report;
};

// What the operator sees for each answer of the report page.
TEST_F(UploadTest, ResultAndMessageFollowThePagesAnswer) {
  struct Case {
    const char* mode;
    INT_PTR result;
    const wchar_t* message;
    UINT icon;
  };
  const Case cases[] = {
      {"ok", IDOK, L"Report successfully sent.", MB_ICONINFORMATION},
      {"error", IDCANCEL, L"Coudn't perform requested operaton.", MB_ICONERROR},
  };
  for (const Case& c : cases) {
    UploadServer server(temp.Path() + "/server", c.mode);
    BoxAnswers boxes;
    boxes.answers = {IDOK};
    CSubmitProgress progress;
    CString status;
    INT_PTR result = 0;
    WhileModal(
        [&] {
          // The window may not exist yet when this first runs; returning true asks to be called
          // again.
          if (!::IsWindow(progress.m_hWnd)) return true;
          status = TextOf(progress, 1247);
          if (std::string(c.mode) == "ok") SaveScreenshot(progress.m_hWnd, "upload_progress");
          return false;
        },
        [&] { result = UploadBugReport(progress, nullptr, *report, server.Url().c_str()); });
    EXPECT_EQ(c.result, result) << c.mode;
    EXPECT_EQ(CString(L"Sending bug report..."), status);
    ASSERT_EQ(1u, boxes.texts.size()) << c.mode;
    EXPECT_EQ(c.message, boxes.texts[0]);
    EXPECT_TRUE(boxes.types[0] & c.icon);
    if (c.result == IDOK) {
      EXPECT_EQ(100, progress.GetLastPercent());
      std::string all;
      // The search covers heads and bodies together, so it does not depend on which part of the
      // request carries the log or the report's id.
      for (const std::string& part : server.Heads()) all += part;
  for (const std::string& part : server.Bodies()) all += part;
      EXPECT_NE(std::string::npos, all.find(std::string(200, 'L')));
      std::wstring id(report->GetReportID());
      // The id is narrowed character by character, which works because it holds only ASCII
      // characters.
      EXPECT_NE(std::string::npos, all.find(std::string(id.begin(), id.end())));
    }
  }
}

TEST_F(UploadTest, CancelOfAStalledUploadAsksAndEndsWithinItsWait) {
  UploadServer server(temp.Path() + "/server", "stall");
  BoxAnswers boxes;
  boxes.answers = {IDYES};
  CSubmitProgress progress;
  INT_PTR result = 0;
  std::chrono::steady_clock::time_point cancelled;
  WhileModal(
      [&] {
        if (!::IsWindow(progress.m_hWnd)) return true;
        // Waits until the server says it has stalled, so that the cancel hits a transfer that is
        // under way and cannot finish by itself.
        EXPECT_EQ("stalled", server.ReadLine(10000));
        cancelled = std::chrono::steady_clock::now();
        Click(::GetDlgItem(progress.m_hWnd, IDCANCEL));
        return false;
      },
      [&] { result = UploadBugReport(progress, nullptr, *report, server.Url().c_str()); });
  const auto took = std::chrono::steady_clock::now() - cancelled;
  EXPECT_EQ(IDCANCEL, result);
  // The clock starts just before the click, so the limit covers the question box as well as the
  // end of the transfer.
  EXPECT_LT(took, std::chrono::milliseconds(3500));
  ASSERT_EQ(1u, boxes.texts.size());
  EXPECT_EQ(L"Abort operation?", boxes.texts[0]);
  EXPECT_TRUE(server.Bodies().empty());
}

// The upload reports its percent from its worker while the window's thread may be waiting for that
// worker to end: the report must not wait for the window's thread.
TEST_F(UploadTest, ProgressFromAWorkerNeverWaitsForTheWindowsThread) {
  CSubmitProgress progress;
  bool joined = false;
  int shown = -1;
  WhileModal(
      [&] {
        if (!::IsWindow(progress.m_hWnd)) return true;
        std::packaged_task<void()> work([&] {
          for (int p = 1; p <= 100; ++p) progress.SetProgress(p);
        });
        std::future<void> done = work.get_future();
        std::thread worker(std::move(work));
        // Here the window's thread blocks for up to five seconds without serving its queue. A
        // SetProgress that waited for this thread would keep the worker from finishing, and joined
        // would stay false.
        joined = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        // A worker stuck in a send is freed by serving the queue, so the test ends either way.
        while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) Pump();
        worker.join();
        // Lets the window handle updates still in its queue before the bar's position is read.
        Pump();
        shown = static_cast<int>(progress.SendDlgItemMessage(1134, PBM_GETPOS, 0, 0));
        progress.OnDone();
        return false;
      },
      [&] { EXPECT_EQ(IDOK, progress.DoModal()); });
  EXPECT_TRUE(joined);
  EXPECT_EQ(100, shown);
  EXPECT_EQ(100, progress.GetLastPercent());
}

TEST_F(UploadTest, AnEndBeforeTheWindowIsUpEndsItAsSoonAsItOpens) {
  CSubmitProgress progress;
  progress.SetProgress(30);
  // 130 is out of range and is ignored, not cut to 100: the last percent stays 30.
  progress.SetProgress(130);
  progress.OnDone();
  // OnDone ran before DoModal, so the end must be remembered and applied on opening; the callback
  // itself does nothing to close the window.
  WhileModal([&] { return false; }, [&] { EXPECT_EQ(IDOK, progress.DoModal()); });
  EXPECT_EQ(30, progress.GetLastPercent());
}

}  // namespace
