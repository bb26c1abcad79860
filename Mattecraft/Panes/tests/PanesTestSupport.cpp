/*
 * Works windows and child processes from the test's side. Mouse and key events are injected one at
 * a time with the message queue pumped in between, so the handlers have run before the caller
 * looks at the result. A modal loop is entered with a 10 ms timer already set, and its callback
 * runs the test's step from inside that loop. Child processes write to a pipe, and the lines read
 * from it tell the test how far they have come.
 */
#include "PanesTestSupport.h"

#include <QImage>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {
class GdiplusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token_, &input, nullptr);
    InitCommonControls();
  }
  void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

 private:
  ULONG_PTR token_ = 0;
};
// Registered while the program's statics are set up, which is before the tests run; gtest takes
// ownership of the object and deletes it.
const auto* const kGdiplus = ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

const std::filesystem::path kStartFolder = std::filesystem::current_path();

// The text and type are recorded before the answers are looked at, so a box nobody expected still
// shows up in the lists.
int BoxHook(HWND, LPCWSTR text, LPCWSTR, UINT type, void* context) {
  auto* self = static_cast<BoxAnswers*>(context);
  self->texts.emplace_back(text ? text : L"");
  self->types.push_back(type);
  if (self->answers.empty()) return IDNO;
  int answer = self->answers.front();
  self->answers.erase(self->answers.begin());
  return answer;
}
}  // namespace

void Pump() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  // Temporary CWnd wrappers may be deleted here, so a pointer from FromHandle should not be kept
  // across a call.
  AfxUnlockTempMaps();
}

INT_PTR RunModal(CDialog& dialog, std::function<bool(CDialog&)> step) {
  // A timer without a window hands its callback no context, so the running step, its dialog and
  // the tick count live in statics. The outer values are put back at the end, which lets one run
  // nest inside another.
  static std::function<bool(CDialog&)>* current = nullptr;
  static CDialog* window = nullptr;
  static int ticks = 0;
  std::function<bool(CDialog&)>* outer = current;
  CDialog* outerWindow = window;
  int outerTicks = ticks;
  current = &step;
  window = &dialog;
  ticks = 0;
  UINT_PTR timer = ::SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
    if (!current || !window || !::IsWindow(window->m_hWnd)) return;
    if (++ticks > 1000) {
      window->EndDialog(-2);
      return;
    }
    std::function<bool(CDialog&)>* now = current;
    // Cleared while the step runs, because a step that pumps lets the timer fire again and would
    // be entered twice. For the same reason a step must post the command that opens a further
    // dialog and return; opened directly, that dialog would get no steps.
    current = nullptr;
    // A step that returns false leaves current null, which also stops the tick count, so by then
    // it must have set the dialog on its way to closing.
    if ((*now)(*window)) current = now;
  });
  INT_PTR result = dialog.DoModal();
  ::KillTimer(nullptr, timer);
  current = outer;
  window = outerWindow;
  ticks = outerTicks;
  return result;
}

// The hook gets this object as its context, so it must stay in place for as long as boxes can
// appear.
BoxAnswers::BoxAnswers() { m_previous = McSetMessageBoxHook(&BoxHook, this); }
BoxAnswers::~BoxAnswers() { McSetMessageBoxHook(m_previous, nullptr); }

void SaveScreenshot(HWND window, const char* name) {
  HWND root = ::GetAncestor(window, GA_ROOT);
  ::RedrawWindow(root, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
  // Taken from where the program started: a file dialog may move the current folder.
  const std::filesystem::path folder = kStartFolder / "screens";
  std::filesystem::create_directories(folder);
  WindowSurface(root)->Picture().save(QString::fromStdString((folder / (std::string(name) + ".png")).string()));
}

// Starts the script with its standard output on a pipe and takes the first line it prints as the
// port. If the pipe, the spawn or that line fails, the port stays 0.
UploadServer::UploadServer(const std::string& folder, const char* mode) : m_folder(folder) {
  std::string script = std::string(getenv("MC_SOURCE_DIR")) + "/Common/Log/Recovery/tests/upload_server.py";
  int out[2];
  if (pipe(out) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const char* args[] = {"python3", script.c_str(), folder.c_str(), mode, nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "python3", &actions, nullptr, const_cast<char**>(args), environ) == 0) m_pid = pid;
  posix_spawn_file_actions_destroy(&actions);
  // With this copy of the write end closed, ReadLine sees end of file when the server exits
  // instead of waiting out its time.
  close(out[1]);
  m_out = out[0];
  std::string port = ReadLine(10000);
  m_port = port.empty() ? 0 : std::stoi(port);
}

UploadServer::~UploadServer() {
  // The check matters beyond a failed start: kill with a pid of 0 would signal the test's own
  // process group.
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_out >= 0) close(m_out);
}

std::wstring UploadServer::Url() const {
  return L"http://127.0.0.1:" + std::to_wstring(m_port) + L"/ul/log.aspx";
}

// Reads byte by byte so that nothing after the line break is taken from the next call. The time
// limit covers the whole line. On timeout, end of file or error the part read so far is dropped
// and the result is empty, just as for an empty line.
std::string UploadServer::ReadLine(int timeoutMs) {
  std::string line;
  char c;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    pollfd fd = {m_out, POLLIN, 0};
    if (left <= 0 || poll(&fd, 1, left) <= 0 || read(m_out, &c, 1) != 1) return std::string();
    if (c == '\n') return line;
    line += c;
  }
}

std::vector<std::string> UploadServer::Files(const char* extension) const {
  std::vector<std::string> files;
  // Stops at the first missing number: with 0, 1 and 3 present, only 0 and 1 are returned.
  for (int n = 0; std::filesystem::exists(m_folder + "/" + std::to_string(n) + extension); ++n)
    files.push_back(ReadWholeFile(m_folder + "/" + std::to_string(n) + extension));
  return files;
}

TempFolder::TempFolder() {
  // An array, not a pointer to a literal, because mkdtemp writes the final name into it.
  char pattern[] = "/tmp/mc_panes_XXXXXX";
  if (mkdtemp(pattern)) m_path = pattern;
}

TempFolder::~TempFolder() {
  // The overload with an error code keeps the destructor from throwing when something cannot be
  // removed.
  std::error_code ec;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

// The child prints two lines, of which the second is the session ID. The reads have no time limit;
// they end at a line break or when the child closes its output.
std::string KilledRun(const std::string& base) {
  const char* program = getenv("RECOVERY_CHILD");
  if (program == nullptr) return std::string();
  int out[2], in[2];
  if (pipe(out) != 0 || pipe(in) != 0) return std::string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  const char* args[] = {program, base.c_str(), "kill", nullptr};
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program, &actions, nullptr, const_cast<char**>(args), environ);
  posix_spawn_file_actions_destroy(&actions);
  // If this end stayed open, a child that died early would leave the reads below waiting for ever.
  close(out[1]);
  close(in[0]);
  std::string id;
  if (spawned == 0) {
    char c;
    std::string excluded;
    while (read(out[0], &c, 1) == 1 && c != '\n') excluded += c;
    while (read(out[0], &c, 1) == 1 && c != '\n') id += c;
    // SIGKILL cannot be caught, so the child gets no chance to tidy up its session. Its input pipe
    // is held open until after this point, so it never sees end of file there.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(out[0]);
  close(in[1]);
  return id;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteWholeFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

#include <SkinControls/CMCCheck.h>
#include <User/InputInjection.h>

void Click(HWND control) {
  InjectMouse(WM_MOUSEMOVE, POINT{0, 0});
  Pump();
  RECT r;
  ::GetWindowRect(control, &r);
  // Alternate sides of the middle, so that two clicks in a row are never one double click.
  static int side = 1;
  // In a control reaching from 100 to 200 the first click lands at 144 and the next at 156.
  side = -side;
  POINT p{(r.left + r.right) / 2 + side * 6, (r.top + r.bottom) / 2};
  for (UINT message : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}) {
    InjectMouse(message, p);
    Pump();
  }
  Pump();
}

int Checked(CWnd& dialog, UINT id) {
  // Finds only windows with a lasting CWnd object. A missing control or one of another class gives
  // -1, which is no check state.
  auto* box = dynamic_cast<CMCCheck*>(CWnd::FromHandlePermanent(::GetDlgItem(dialog.m_hWnd, static_cast<int>(id))));
  return box ? box->GetCheck() : -1;
}

bool Enabled(CWnd& dialog, UINT id) { return ::IsWindowEnabled(::GetDlgItem(dialog.m_hWnd, static_cast<int>(id))) != FALSE; }

CString TextOf(CWnd& dialog, UINT id) {
  CString text;
  dialog.GetDlgItemText(static_cast<int>(id), text);
  return text;
}

// Works like RunModal but knows no dialog, so it cannot end a stuck loop, and it saves no outer
// state, so calls must not nest.
void WhileModal(std::function<bool()> step, const std::function<void()>& run) {
  static std::function<bool()>* current = nullptr;
  static int ticks = 0;
  current = &step;
  ticks = 0;
  UINT_PTR timer = ::SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
    if (!current || ++ticks > 1000) return;
    std::function<bool()>* now = current;
    current = nullptr;
    if ((*now)()) current = now;
  });
  run();
  ::KillTimer(nullptr, timer);
  current = nullptr;
}

void PressKey(HWND control, UINT key) {
  ::SetFocus(control);
  Pump();
  InjectKey(key, true);
  Pump();
  InjectKey(key, false);
  Pump();
}

BOOL RecordingOwner::Make() {
  return CreateEx(0, AfxRegisterWndClass(0, nullptr, ::GetSysColorBrush(COLOR_BTNFACE)), L"owner",
                  WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40, 40, 480, 520, nullptr, nullptr);
}

std::vector<UINT> RecordingOwner::TakeMessages() {
  std::vector<UINT> numbers;
  for (const Heard& h : heard) numbers.push_back(h.msg);
  heard.clear();
  return numbers;
}

LRESULT RecordingOwner::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages in this range end here and do not reach CWnd. Each is recorded before answer runs, so
  // messages sent from within answer are listed after it.
  if (message >= 1176 && message <= 1325) {
    heard.push_back({message, decode ? decode(message, wParam, lParam) : std::to_string(lParam)});
    return answer ? answer(message, wParam, lParam) : 1;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

void PressTrackEnd(HWND track, bool right) {
  RECT r;
  ::GetWindowRect(track, &r);
  // The right edge of a window rectangle lies one past its last pixel: for 100 to 200 the press
  // goes to 199 or 101.
  const POINT p{right ? r.right - 1 : r.left + 1, (r.top + r.bottom) / 2};
  for (UINT m : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}) {
    InjectMouse(m, p);
    Pump();
  }
}
