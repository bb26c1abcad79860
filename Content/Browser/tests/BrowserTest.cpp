// The main dialog against a local web host with a content list of a few sets: start-up with tabs and
// tiles, an install by injected clicks through the progress window, and the start-up failure message.
#include <Gdi/QtGuiThread.h>
#include <Shell/FileDialogHook.h>
#include <User/WinUser.h>

#include <QGuiApplication>
#include <QScreen>

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <Registry/Registry.h>

#include "BrowserMessages.h"
#include "BrowserTestSupport.h"
#include "CAppDlg.h"
#include "CSample.h"
#include "CSamplesPanel.h"
#include "CTabButton.h"
#include "ContentFixtures.h"
#include "RecordingOwner.h"
#include "TestFolder.h"
#include "TestHttpServer.h"
#include "TestZipWriter.h"

namespace {

// The variable exists only to make the registration run during static initialization, before the
// tests start; the test framework owns the environment object.
const auto* const kGdiplus = ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

void ClickAt(HWND window) {
  RECT r;
  ::GetWindowRect(window, &r);
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  // Going to the corner first makes the next move a real change of position, even if the pointer
  // already rested on the window's centre.
  InjectMouse(WM_MOUSEMOVE, POINT{0, 0});
  InjectMouse(WM_MOUSEMOVE, p);
  InjectMouse(WM_LBUTTONDOWN, p);
  InjectMouse(WM_LBUTTONUP, p);
}

CString Caption(CWnd* window) {
  CString text;
  window->GetWindowText(text);
  return text;
}

// Folder, web server and environment are set up once and shared by the suite, while the recorded
// message boxes belong to each single test. Files or settings that one test leaves behind are
// therefore seen by the next.
class BrowserTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setlocale(LC_CTYPE, "C.UTF-8");
    InitCommonControls();
    s_folder = new TestFolder();
    const std::string root = s_folder->Path();
    // Parents come before their children because mkdir makes one level at a time.
    for (const char* dir : {"/web", "/web/dl", "/web/dl/sets", "/tmp", "/Documents"})
      mkdir((root + dir).c_str(), 0700);
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    mkdir((root + "/registry").c_str(), 0700);
    // Broadcasts between this test and the programs it starts stay among them.
    mkdir((root + "/broadcast").c_str(), 0700);
    setenv("MC_BROADCAST_DIR", (root + "/broadcast").c_str(), 1);
    // Set before the registry call below, so that the timeout is written to the suite's own
    // folder.
    setenv("MC_REGISTRY_DIR", (root + "/registry").c_str(), 1);
    // A server that never answers is given up after this long.
    HKEY internet = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0, nullptr,
                    0, KEY_ALL_ACCESS, nullptr, &internet, nullptr);
    const DWORD receiveTimeout = 3000;
    RegSetValueExW(internet, L"ReceiveTimeout", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&receiveTimeout),
                   sizeof(receiveTimeout));
    RegCloseKey(internet);
    WriteFile(root + "/web/dl/sets/studio.zip",
              MakeTestZip({{"Studio/studio.scene", "<?xml version=\"1.0\"?><Scene name=\"studio\"/>", true},
                           {"Studio/readme.txt", "Studio set", true}}));
    WriteFile(root + "/web/dl/sets/loft.zip", MakeTestZip({{"Loft/loft.scene", "<Scene/>", true}}));
    const std::string image = "<image>" + Base64(MakeTestPng(60, 40)) + "</image>";
    // Three records cover the cases: two archives whose types differ only in case, and one record
    // with a page link and no picture.
    WriteFile(root + "/web/dl/content.xml",
              "<?xml version=\"1.0\"?>\n<content><software version=\"1.0.0.0\"/>\n" +
                  Set("Studio", "set", "sets/studio.zip", image) + Set("Loft", "Set", "sets/loft.zip", image) +
                  Set("Newsroom", "scene", "http://127.0.0.1:9/newsroom.html", "") + "</content>\n");
    s_server = new TestHttpServer(root + "/web");
  }
  static void TearDownTestSuite() {
    // The server goes first because it serves files out of the folder.
    delete s_server;
    delete s_folder;
  }
  void SetUp() override {
    ASSERT_NE(0, s_server->Port());
    // Set again for each test, because the test with the silent server points the variable at a
    // port of its own.
    setenv("MC_CONTENT_HOST", ("http://127.0.0.1:" + std::to_string(s_server->Port())).c_str(), 1);
    m_previousBox = McSetMessageBoxHook(&Boxes::Hook, &m_boxes);
  }
  void TearDown() override {
    McSetMessageBoxHook(m_previousBox, nullptr);
    // The hook of the install test refers to that test's local variables, so it must not stay in
    // place after the test.
    SetFileDialogHook(nullptr);
  }

  static TestFolder* s_folder;
  static TestHttpServer* s_server;
  Boxes m_boxes;
  McMessageBoxHook m_previousBox = nullptr;
};
TestFolder* BrowserTest::s_folder = nullptr;
TestHttpServer* BrowserTest::s_server = nullptr;

// Returns the first tile whose record has exactly this name, case included, or null if there is
// none.
CSample* TileNamed(CSamplesPanel* panel, const wchar_t* name) {
  for (CSample* tile : panel->Tiles())
    if (tile->GetRecord() && wcscmp(tile->GetRecord()->szName, name) == 0) return tile;
  return nullptr;
}

TEST_F(BrowserTest, ShowsTypesAndTilesAndInstallsASetWithProgress) {
  // The suite creates only "/Documents", so the install has to make this folder itself.
  const std::string documents = s_folder->Path() + "/Documents/Mattecraft Sets";
  std::vector<FileDialogRequest> asked;
  SetFileDialogHook([&](const FileDialogRequest& request) {
    asked.push_back(request);
    FileDialogAnswer answer;
    answer.accepted = true;
    // Widens the path byte by byte, which is correct for ASCII paths only.
    answer.paths = {std::wstring(documents.begin(), documents.end())};
    return answer;
  });
  // The callback below runs repeatedly and returns true to be called again. Loading waits for the
  // tabs, Clicked waits for the progress window to come and go, and Installed is reached only
  // after both.
  enum { Loading, Clicked, Installed } phase = Loading;
  bool progressSeen = false;
  CString statusBefore;
  std::vector<CString> captions;
  QImage shot;
  unsigned tileBack = 0, picture = 0;
  bool minimumKept = false;
  CAppDlg dialog;
  RunDialog(dialog, [&](CAppDlg& d) {
    if (phase == Loading) {
      if (d.Tabs().empty()) return true;
      // Captions are collected once: this pass either stops for want of the tile or moves on to
      // Clicked.
      for (CTabButton* tab : d.Tabs()) captions.push_back(Caption(tab));
      CSamplesPanel* all = d.TabView().Panels().front();
      CSample* studio = TileNamed(all, L"Studio");
      if (!studio) return false;
      // The tile's own grey beside its texts, and the sample's picture (served 0x2080E0) at its left.
      CRect dialogRect, tileRect, pictureRect;
      d.GetWindowRect(&dialogRect);
      studio->GetWindowRect(&tileRect);
      studio->GetDlgItem(CSample::IDC_PICTURE)->GetWindowRect(&pictureRect);
      ::RedrawWindow(d.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      const QImage own = WindowSurface(d.m_hWnd)->Picture();
      // The picture of the window starts at the window's corner, not the client area's, so screen
      // positions are made relative to dialogRect.
      tileBack = own.pixel(tileRect.right - 3 - dialogRect.left, tileRect.top + 40 - dialogRect.top) & 0xFFFFFF;
      picture = own.pixel(pictureRect.CenterPoint().x - dialogRect.left, pictureRect.CenterPoint().y - dialogRect.top) &
                0xFFFFFF;
      // The offscreen platform has no real screen to grab, so the screenshot is left out there;
      // the pixel checks use the window's own surface and work on both.
      if (QGuiApplication::platformName() != QLatin1String("offscreen") && WaitScreenPainted(d.m_hWnd, 10000)) {
        QtGuiThread::Invoke([&] {
          QCoreApplication::processEvents();
          shot = QGuiApplication::primaryScreen()
                     ->grabWindow(0, dialogRect.left, dialogRect.top, dialogRect.Width(), dialogRect.Height())
                     .toImage();
        });
        if (const char* folder = std::getenv("MC_SCREENSHOT_DIR"))
          shot.save(QString::fromUtf8(folder) + "/content_browser.png");
      }
      // The window is not made smaller than it opened.
      CRect client;
      d.GetClientRect(&client);
      // Asks for far less than the opening size; the dialog is expected to hold its minimum
      // against it.
      d.SetWindowPos(nullptr, 0, 0, 120, 90, SWP_NOMOVE | SWP_NOZORDER);
      CRect shrunk;
      d.GetWindowRect(&shrunk);
      minimumKept = shrunk.Width() >= client.Width() && shrunk.Height() >= client.Height();
      // Back to the opening size before the click, so that the button is hit in the usual layout.
      d.SetWindowPos(nullptr, 0, 0, dialogRect.Width(), dialogRect.Height(), SWP_NOMOVE | SWP_NOZORDER);
      // Read before the click, since a changed text is later the only trace of a progress window
      // that has already closed.
      statusBefore = d.Progress() ? d.Progress()->GetStatusText() : CString();
      ClickAt(studio->m_btnInstall.m_hWnd);
      phase = Clicked;
      return true;
    }
    if (phase == Clicked) {
      if (d.Progress() && ::IsWindow(d.Progress()->m_hWnd) && d.Progress()->IsWindowVisible()) progressSeen = true;
      // A quick install may open and close its window between two ticks: its status lines still show it ran.
      if (d.Progress() && !::IsWindow(d.Progress()->m_hWnd) && d.Progress()->GetStatusText() != statusBefore)
        progressSeen = true;
      // Waits until the window has been seen and is closed again. progressSeen is set only when
      // Progress() is not null, so the pointer is not used before that.
      if (!progressSeen || ::IsWindow(d.Progress()->m_hWnd)) return true;
      phase = Installed;
      // Posted, not sent, so that the dialog handles the exit after this callback has returned.
      d.PostMessage(WM_COMMAND, CAppDlg::ID_EXIT);
      return false;
    }
    return false;
  });
  ASSERT_EQ(3u, captions.size());
  EXPECT_EQ(CString(L"All"), captions[0]);
  EXPECT_EQ(CString(L"Set"), captions[1]);  // "set" and "Set" share one tab
  EXPECT_EQ(CString(L"Scene"), captions[2]);
  EXPECT_TRUE(minimumKept);
  EXPECT_EQ(0x6E6E6Eu, tileBack);
  EXPECT_EQ(0x2080E0u, picture);
  EXPECT_EQ(Installed, phase);
  EXPECT_TRUE(progressSeen);
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ(FileDialogKind::Folder, asked[0].kind);
  EXPECT_EQ(L"Select output folder", asked[0].title);
  struct stat st;
  EXPECT_EQ(0, stat((documents + "/Studio/studio.scene").c_str(), &st));
  EXPECT_EQ(0, stat((documents + "/Studio/readme.txt").c_str(), &st));
  // Neither an error nor an update question may have come up during the whole run.
  EXPECT_TRUE(m_boxes.texts.empty());
}

TEST_F(BrowserTest, ServerThatDoesNotAnswerEndsWithTheConnectionMessage) {
  // A port that refuses connections, and one that takes them into its backlog and never answers (the
  // wait for an answer is limited by the user's Internet settings, set for this suite).
  for (bool listening : {false, true}) {
    // The address has port 0, so bind picks a free port and getsockname tells which. Closing the
    // socket makes that port refuse connections; listening without accept lets the system complete
    // them while no reply ever comes.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(0, bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    if (listening) ASSERT_EQ(0, listen(probe, 16));
    else close(probe);
    setenv("MC_CONTENT_HOST", ("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port))).c_str(), 1);
    m_boxes.texts.clear();
    CAppDlg dialog;
    // The callback never asks for an exit, so the dialog has to end by itself, with IDOK even
    // though the connection failed.
    EXPECT_EQ(IDOK, RunDialog(dialog, [](CAppDlg&) { return true; })) << listening;
    if (listening) close(probe);
    ASSERT_EQ(1u, m_boxes.texts.size()) << listening;
    EXPECT_EQ(L"Connection to Mattecraft server not available!\nVerify your internet connection and try again.",
              m_boxes.texts[0]);
  }
}

TEST_F(BrowserTest, OffersOnlyANewerProgramVersion) {
  // The list offers 1.0.0.0; the installed version comes from the settings when no program file says it.
  const struct {
    const wchar_t* installed;
    bool asked;
  } cases[] = {{L"1.0.0.0", false}, {L"0.9.65535.1", true}, {L"1.0.0.1", false}};
  // A folder that does not exist shows that GetPath returns the stored setting as it stands.
  SetProductValue(L"VirtualSetsFolder", L"/nowhere/Sets");
  for (const auto& c : cases) {
    // An equal version and a newer one must not ask. 0.9.65535.1 must, although its third part is
    // far larger than the offered 0: the first part, 0 against 1, decides.
    SetProductValue(L"Version", c.installed);
    m_boxes.texts.clear();
    CAppDlg dialog;
    std::wstring path;
    RunDialog(dialog, [&](CAppDlg& d) {
      if (d.Tabs().empty()) return true;
      path = d.GetPath();
      d.PostMessage(WM_COMMAND, CAppDlg::ID_EXIT);
      return false;
    });
    EXPECT_EQ(L"/nowhere/Sets", path);
    ASSERT_EQ(c.asked ? 1u : 0u, m_boxes.texts.size()) << CStringA(c.installed).GetString();
    if (c.asked)
      EXPECT_EQ(L"Newer version '1.0.0.0' of application available to be downloaded and installed.\nWould you like "
                L"to update?",
                m_boxes.texts[0]);
  }
  // Both settings would otherwise still be there for the tests that follow.
  SetProductValue(L"Version", nullptr);
  SetProductValue(L"VirtualSetsFolder", nullptr);
}

TEST_F(BrowserTest, QuitRequestDuringTheListLoadEndsSilently) {
  CAppDlg dialog;
  // The request is sent on the first call, without waiting for tabs, and the dialog's result must
  // be 3, unlike the IDOK of a failed connection.
  EXPECT_EQ(3, RunDialog(dialog, [](CAppDlg& d) {
              d.SendMessage(WM_APP_QUIT, 0, 0);
              return false;
            }));
  EXPECT_TRUE(m_boxes.texts.empty());
}

TEST_F(BrowserTest, SecondStartBringsTheRunningBrowserForwardAndEnds) {
  // This test is the running browser: it holds the instance mutex and shows the main dialog, with
  // another window in front of it.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kInstanceMutexName);
  ASSERT_NE(nullptr, mutex);
  // Abandoned by a browser that ended without letting go, it is taken all the same.
  const DWORD taken = WaitForSingleObject(mutex, 0);
  ASSERT_TRUE(taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED) << "another browser runs for this user";
  const char* bin = std::getenv("MC_BIN_DIR");
  ASSERT_NE(nullptr, bin);
  std::string program = std::string(bin) + "/MCContentBrowser";
  HWND other = nullptr;
  pid_t second = 0;
  int status = -1;
  bool ended = false, forward = false;
  CAppDlg dialog;
  RunDialog(dialog, [&](CAppDlg& d) {
    if (d.Tabs().empty()) return true;
    // second stays 0 until the program has been started, so the other window and the process are
    // created only once.
    if (second == 0) {
      other = ::CreateWindowExW(0, L"STATIC", L"Other", WS_POPUP | WS_VISIBLE, 0, 0, 80, 60, nullptr, nullptr, nullptr,
                                nullptr);
      ::SetForegroundWindow(other);
      char* argv[] = {&program[0], nullptr};
      // The process starts only if the other window really is in front, as the final check would
      // otherwise prove nothing. posix_spawn returns 0 on success, and environ hands the suite's
      // registry and broadcast folders to the new process.
      if (::GetForegroundWindow() != other || posix_spawn(&second, program.c_str(), nullptr, nullptr, argv, environ)) {
        ADD_FAILURE() << "no other window in front, or " << program << " did not start";
        d.PostMessage(WM_COMMAND, CAppDlg::ID_EXIT);
        return false;
      }
      return true;
    }
    if (!ended) {
      // WNOHANG keeps this from blocking: the dialog must go on handling messages while the second
      // process tries to reach it.
      if (waitpid(second, &status, WNOHANG) != second) return true;
      ended = true;
    }
    // The process may end before the window change is visible here, so this is polled on further
    // calls.
    if (::GetForegroundWindow() != d.m_hWnd) return true;
    forward = true;
    d.PostMessage(WM_COMMAND, CAppDlg::ID_EXIT);
    return false;
  });
  if (second > 0 && !ended) {
    // The process must also be waited for after the signal, or it would remain as a zombie; ended
    // stays false, so the test still fails.
    kill(second, SIGTERM);  // it opened a browser of its own instead of ending
    waitpid(second, &status, 0);
  }
  if (other) ::DestroyWindow(other);
  // Held until the second process is gone, since that process has to find the mutex taken.
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  EXPECT_TRUE(ended);
  // The exit code is meaningful only if the process exited by itself, so WIFEXITED is tested
  // first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_TRUE(forward);
  EXPECT_TRUE(m_boxes.texts.empty());
}

}  // namespace
