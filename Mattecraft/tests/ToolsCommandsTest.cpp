// The Tools and Help commands, the start screen and the updater start, driven through the program's
// menus with keys. Pages and help topics reach a fake desktop opener (xdg-open first on PATH); bug
// reports and the updater's list request reach a local recording web server.
#include <Registry/Registry.h>

#include "ProgramTestSupport.h"

#include <dirent.h>

using namespace mctest;

namespace {

// The local web server of support/record_http_server.py, recording into a folder.
class RecordingServer {
 public:
  explicit RecordingServer(const fs::path& folder) : folder_(folder) {
    fs::create_directories(folder);
    pipe_ = popen(("python3 '" MC_TEST_SUPPORT "/record_http_server.py' '" + folder.string() + "'").c_str(), "w");
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         pipe_ && !fs::exists(folder / "port") && std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (fs::exists(folder / "port")) port_ = std::stoi(ReadFile(folder / "port"));
  }
  ~RecordingServer() {
    if (pipe_) pclose(pipe_);  // its input closes: it stops
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int Port() const { return port_; }
  std::string Requests() const { return fs::exists(folder_ / "requests.txt") ? ReadFile(folder_ / "requests.txt") : ""; }
  bool WaitFor(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(20)) const {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      if (Requests().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  std::string Post(int n) const { return ReadFile(folder_ / ("post-" + std::to_string(n) + ".bin")); }

 private:
  fs::path folder_;
  FILE* pipe_ = nullptr;
  int port_ = 0;
};

const fs::path kContentBrowser = fs::path(MC_PROGRAM).parent_path() / "MCContentBrowser";

// Processes of a program file that run with the given home (those the program under test started).
std::vector<pid_t> ProcessesOf(const fs::path& program, const fs::path& home) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  const std::string wantedHome = "HOME=" + home.string();
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::error_code error;
    const fs::path exe = fs::read_symlink(fs::path("/proc") / entry->d_name / "exe", error);
    if (error || exe != fs::canonical(program, error)) continue;
    const std::string environment = ReadFile(fs::path("/proc") / entry->d_name / "environ");
    std::stringstream variables(environment);
    for (std::string variable; std::getline(variables, variable, '\0');)
      if (variable == wantedHome) {
        found.push_back(pid);
        break;
      }
  }
  closedir(proc);
  return found;
}

// The client area of a dialog window (frame 3 px, caption 22 px) and a point in its dialog units.
struct DialogArea {
  ScreenWindow window;
  int width, height;
  double sx, sy;
  DialogArea(const ScreenWindow& w, int unitsWide, int unitsHigh)
      : window(w), width(w.width - 6), height(w.height - 28), sx(double(width) / unitsWide), sy(double(height) / unitsHigh) {}
  // Window-relative pixels of a client point.
  int X(int clientX) const { return 3 + clientX; }
  int Y(int clientY) const { return 25 + clientY; }
  void ClickUnits(Input& input, double ux, double uy) const {
    input.Click(window, X(int(ux * sx)), Y(int(uy * sy)));
  }
};

// The start screen lays its buttons out in pixels over the client area: the three buttons F high at
// y = 20, F + 40, 2F + 60, the check box at x = 20 above the bottom edge.
void ClickStartScreen(Input& input, const DialogArea& screen, int button) {
  const int check = int(10 * screen.sy);
  const int f = (screen.height - 60 - check - 40) / 3;
  if (button < 0) {
    input.Click(screen.window, screen.X(20 + 8), screen.Y(screen.height - 20 - check / 2));
    return;
  }
  input.Click(screen.window, screen.X(screen.width / 2), screen.Y(20 + button * (f + 20) + f / 2));
}

bool WaitForLine(const fs::path& file, const std::string& text, std::chrono::seconds limit = std::chrono::seconds(15)) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (fs::exists(file) && ReadFile(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Windows of the title that are on the screen: a closed window's screen window may stay, unmapped,
// for reuse.
std::vector<ScreenWindow> Mapped(const std::string& title) {
  std::vector<ScreenWindow> mapped;
  FILE* pipe = popen("xwininfo -root -children 2>/dev/null", "r");
  if (!pipe) return mapped;
  std::vector<std::string> ids;
  char buffer[1024];
  while (fgets(buffer, sizeof(buffer), pipe)) {
    std::string line(buffer);
    if (line.find("\"" + title + "\": (") != std::string::npos) ids.push_back(line.substr(line.find("0x"), line.find(' ', line.find("0x")) - line.find("0x")));
  }
  pclose(pipe);
  for (const std::string& id : ids) {
    FILE* info = popen(("xwininfo -id " + id + " 2>/dev/null").c_str(), "r");
    if (!info) continue;
    std::string text;
    while (fgets(buffer, sizeof(buffer), info)) text += buffer;
    pclose(info);
    std::smatch m;
    if (text.find("Map State: IsViewable") == std::string::npos ||
        !std::regex_search(text, m, std::regex(R"(Absolute upper-left X:\s+(-?\d+)[\s\S]*Absolute upper-left Y:\s+(-?\d+)[\s\S]*Width:\s+(\d+)[\s\S]*Height:\s+(\d+))")))
      continue;
    mapped.push_back({title, std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])});
  }
  return mapped;
}

bool WaitMapped(const std::string& title, ScreenWindow* out, std::chrono::seconds limit = std::chrono::seconds(20)) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    auto found = Mapped(title);
    if (!found.empty()) {
      if (out) *out = found.front();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

bool WaitGone(const std::string& title, std::chrono::seconds limit = std::chrono::seconds(10)) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (Mapped(title).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A flag of the settings file as 1 or 0 ("?" when it is missing).
std::string Flag(const std::string& settings, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(settings, m, std::regex("<" + name + ">\\s*([a-z0-9]+)\\s*</" + name + ">"))) return "?";
  return m[1] == "true" || m[1] == "1" ? "1" : m[1] == "false" || m[1] == "0" ? "0" : "?";
}

}  // namespace

class ToolsCommandsTest : public MattecraftProcessTest {
 protected:
  void SetUp() override {
    MattecraftProcessTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The fake desktop opener records each argument it gets.
    fs::create_directories(home_ / "fakebin");
    opened_ = home_ / "opened.txt";
    std::ofstream(home_ / "fakebin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opened_.string() << "'\n";
    fs::permissions(home_ / "fakebin" / "xdg-open", fs::perms::owner_all);
    saved_ = {std::getenv("PATH") ? std::getenv("PATH") : "", std::getenv("MC_CONTENT_HOST") ? std::getenv("MC_CONTENT_HOST") : ""};
    setenv("PATH", ((home_ / "fakebin").string() + ":" + saved_[0]).c_str(), 1);
    server_ = std::make_unique<RecordingServer>(home_ / "server");
    ASSERT_GT(server_->Port(), 0) << "the recording web server";
    // The content browser and the updater ask this server, not the maker's.
    setenv("MC_CONTENT_HOST", server_->Url("").c_str(), 1);
    // Bug reports go to the server's upload page.
    setenv("MC_REGISTRY_DIR", (home_ / "registry").c_str(), 1);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Mattecraft", 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    const std::wstring url = fs::path(server_->Url("/upload.php")).wstring();
    RegSetValueExW(key, L"ReportUrl", 0, REG_SZ, reinterpret_cast<const BYTE*>(url.c_str()), DWORD((url.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  void TearDown() override {
    for (pid_t pid : ProcessesOf(kContentBrowser, home_)) kill(pid, SIGKILL);
    server_.reset();
    if (!saved_.empty()) {
      setenv("PATH", saved_[0].c_str(), 1);
      if (saved_[1].empty()) unsetenv("MC_CONTENT_HOST"); else setenv("MC_CONTENT_HOST", saved_[1].c_str(), 1);
      unsetenv("MC_REGISTRY_DIR");
    }
    MattecraftProcessTest::TearDown();
  }
  // Opens a menu with Alt and its letter and chooses the item with its letter.
  void Menu(Input& input, const ScreenWindow& main, KeySym menu, KeySym item) {
    input.PointAt(main);
    input.Key(menu, {XK_Alt_L});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    input.Key(item);
  }
  fs::path opened_;
  std::vector<std::string> saved_;
  std::unique_ptr<RecordingServer> server_;
};

// First start: the start screen comes up; its check and its buttons, then every Tools and Help command
// through the menus. The second start shows no start screen (its check was cleared) and starts the updater.
TEST_F(ToolsCommandsTest, TheToolsAndHelpCommandsAndTheStartScreen) {
  RegisterFilters();
  Input input;
  ASSERT_TRUE(input.Ready());
  {
    Program program(home_);
    ASSERT_TRUE(program.Started());
    ScreenWindow welcome;
    ASSERT_TRUE(WaitMapped("Mattecraft Welcome", &welcome, std::chrono::seconds(60))) << "the start screen at first start";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Photograph(welcome, "mattecraft-start-screen.png");
    const DialogArea screen(welcome, 251, 165);
    ClickStartScreen(input, screen, -1);  // "Show this screen on startup" off
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Photograph(welcome, "mattecraft-start-screen-unchecked.png");
    ClickStartScreen(input, screen, 2);  // "Launch Website Tutorials"
    EXPECT_TRUE(WaitForLine(opened_, "/pages.php?pageid=20")) << "the tutorials page: " << ReadFile(opened_);
    ASSERT_TRUE(WaitGone("Mattecraft Welcome"));

    ScreenWindow main;
    ASSERT_TRUE(WaitForWindow("Mattecraft [NewProject.set]", &main, 930));
    const std::string help = (fs::path(MC_PROGRAM).parent_path() / "Mattecraft.CHM/html/Introduction.htm").string();

    // Commands whose effect is a page or a topic handed to the desktop.
    struct PageCommand {
      const char* name;
      KeySym menu, item;  // 0 menu: the item key alone
      std::string expected;
    };
    const PageCommand pages[] = {
        {"F1", 0, XK_F1, help},
        {"Help content", XK_h, XK_h, help},
        {"forum", XK_h, XK_m, "/forumdisplay.php?8-mattecraft"},
    };
    for (const PageCommand& command : pages) {
      fs::remove(opened_);
      if (command.menu)
        Menu(input, main, command.menu, command.item);
      else {
        input.PointAt(main);
        input.Key(command.item);
      }
      const bool opened = WaitForLine(opened_, command.expected);
      if (!opened) Photograph(main, std::string("mattecraft-command-") + command.name + ".png");
      EXPECT_TRUE(opened) << command.name << " opened: " << ReadFile(opened_);
    }

    // The start screen from the Tools menu shows the stored choice; its local tutorials open the help.
    fs::remove(opened_);
    Menu(input, main, XK_t, XK_s);
    ASSERT_TRUE(WaitMapped("Mattecraft Welcome", &welcome));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Photograph(welcome, "mattecraft-start-screen-menu.png");
    // A click that comes while the reused screen window is still being set up may be lost: a hand
    // clicks again while the screen is up.
    bool local = false;
    for (int attempt = 0; attempt < 3 && !local && !Mapped("Mattecraft Welcome").empty(); ++attempt) {
      ClickStartScreen(input, DialogArea(welcome, 251, 165), 1);
      local = WaitForLine(opened_, help, std::chrono::seconds(5));
    }
    if (!local) Photograph(welcome, "mattecraft-start-screen-local.png");
    EXPECT_TRUE(local) << "local tutorials: " << ReadFile(opened_);
    ASSERT_TRUE(WaitGone("Mattecraft Welcome"));

    // The content browser starts as a process of its own (and asks our server for its list).
    Menu(input, main, XK_t, XK_b);
    std::vector<pid_t> browsers;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
         browsers.empty() && std::chrono::steady_clock::now() < end;) {
      browsers = ProcessesOf(kContentBrowser, home_);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A child the browser is starting shows the browser's program file until its exec: count the
    // processes that are still the browser a moment later.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<pid_t> later = ProcessesOf(kContentBrowser, home_);
    browsers.erase(std::remove_if(browsers.begin(), browsers.end(),
                                  [&](pid_t pid) { return std::find(later.begin(), later.end(), pid) == later.end(); }),
                   browsers.end());
    EXPECT_EQ(1u, browsers.size()) << "MCContentBrowser started";
    EXPECT_TRUE(server_->WaitFor("GET /dl/content.xml")) << "the browser's list request";
    for (pid_t pid : browsers) kill(pid, SIGKILL);
    EXPECT_TRUE(WaitGone("Content Browser"));

    // Options: Seconds instead of frames; OK rewrites the settings file. (Without a scene the bottom
    // bar shows no times, so there is nothing on the screen to compare.)
    const std::string settingsBefore = fs::exists(SettingsFile()) ? ReadFile(SettingsFile()) : "";
    Menu(input, main, XK_t, XK_o);
    ScreenWindow options;
    ASSERT_TRUE(WaitMapped("Mattecraft settings...", &options));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Photograph(options, "mattecraft-options.png");
    const DialogArea dialog(options, 239, 228);
    dialog.ClickUnits(input, 66 + 20, 94 + 5);  // "Seconds"
    dialog.ClickUnits(input, 122 + 27, 208 + 7);  // OK
    ASSERT_TRUE(WaitGone("Mattecraft settings..."));
    ASSERT_TRUE(WaitForChange(SettingsFile(), settingsBefore)) << "OK saved the settings";
    const std::string settings = ReadFile(SettingsFile());
    EXPECT_EQ("0", Flag(settings, "ByFrames")) << settings;
    EXPECT_EQ("0", Flag(settings, "ShowStartScreen")) << "the start screen's check, stored";

    // Report a bug: Cancel sends nothing; Submit sends the report with its ID.
    Menu(input, main, XK_h, XK_b);
    ScreenWindow report;
    ASSERT_TRUE(WaitMapped("Report a bug", &report));
    Photograph(report, "mattecraft-bug-report.png");
    input.PointAt(report);
    input.Key(XK_Escape);
    ASSERT_TRUE(WaitGone("Report a bug"));
    Menu(input, main, XK_h, XK_b);
    ASSERT_TRUE(WaitMapped("Report a bug", &report));
    EXPECT_EQ(std::string::npos, server_->Requests().find("POST")) << "the cancelled report sent nothing";
    input.PointAt(report);
    input.Key(XK_s, {XK_Alt_L});
    // The box "Report successfully sent." comes when every file arrived.
    ScreenWindow sent;
    EXPECT_TRUE(WaitMapped("Mattecraft", &sent, std::chrono::seconds(60))) << "\"Report successfully sent.\"";
    Photograph(sent, "mattecraft-report-sent.png");
    // Every file goes in a request of its own, each with the report's "ID" header.
    std::smatch id;
    const std::string requests = server_->Requests();
    EXPECT_TRUE(std::regex_search(requests, id, std::regex(R"(POST /upload.php \d+ \{?[0-9A-Fa-f-]{36}\}?)")))
        << "the report with its ID: " << requests;
    std::string posted;
    for (int n = 1; fs::exists(home_ / "server" / ("post-" + std::to_string(n) + ".bin")); ++n) posted += server_->Post(n);
    std::string names;
    const std::regex filename("filename=\"([^\"]*)\"");
    for (std::sregex_iterator it(posted.begin(), posted.end(), filename), end; it != end; ++it) names += (*it)[1].str() + " ";
    EXPECT_NE(std::string::npos, names.find("Session.xml")) << "and the session's files: " << names;
    input.PointAt(sent);
    input.Key(XK_Return);
    ASSERT_TRUE(WaitGone("Mattecraft"));

    EXPECT_EQ(0, Broadcast("MCQUIT"));
    EXPECT_EQ(0, program.WaitExit(std::chrono::seconds(30)));
  }

  // Second start with CheckForUpdate on: no start screen, and the updater asks for the content list.
  fs::remove(home_ / "server" / "requests.txt");
  {
    std::string settings = ReadFile(SettingsFile());
    settings = std::regex_replace(settings, std::regex("<CheckForUpdate>false</CheckForUpdate>"), "<CheckForUpdate>true</CheckForUpdate>");
    std::ofstream(SettingsFile(), std::ios::binary | std::ios::trunc) << settings;
    ASSERT_EQ("1", Flag(ReadFile(SettingsFile()), "CheckForUpdate"));
    Program program(home_);
    ASSERT_TRUE(program.Started());
    ScreenWindow main;
    ASSERT_TRUE(WaitForWindow("Mattecraft [NewProject.set]", &main, 930, std::chrono::seconds(60)));
    EXPECT_TRUE(server_->WaitFor("GET /dl/content.xml", std::chrono::seconds(30))) << server_->Requests();
    EXPECT_TRUE(Mapped("Mattecraft Welcome").empty()) << "no start screen";
    // "MCQUIT" while the options dialog is open ends the dialog and the program, which exits cleanly
    // although the dialog held the settings the quit freed.
    Menu(input, main, XK_t, XK_o);
    ASSERT_TRUE(WaitMapped("Mattecraft settings...", nullptr));
    EXPECT_EQ(0, Broadcast("MCQUIT"));
    EXPECT_EQ(0, program.WaitExit(std::chrono::seconds(30)));
  }
}
