// The program as the operator starts it: its own process on the X server, with a home and registry of
// its own; windows are found on the X server and photographed there.
#include <Gdi/QtGuiThread.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {
namespace fs = std::filesystem;

struct ScreenWindow {
  std::string title;
  int x = 0, y = 0, width = 0, height = 0;
};

// Top-level windows of the X server named by their title (the window class is the program's).
std::vector<ScreenWindow> WindowsTitled(const std::string& title, int minWidth = 0) {
  std::vector<ScreenWindow> found;
  FILE* pipe = popen("xwininfo -root -children 2>/dev/null", "r");
  if (!pipe) return found;
  static const std::regex line(R"re(0x[0-9a-f]+ "([^"]*)": \("mattecraft" "mattecraft"\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+))re");
  char buffer[1024];
  while (fgets(buffer, sizeof(buffer), pipe)) {
    std::cmatch m;
    if (std::regex_search(buffer, m, line) && m[1] == title && std::stoi(m[2]) >= minWidth)
      found.push_back({m[1], std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[2]), std::stoi(m[3])});
  }
  pclose(pipe);
  return found;
}

class Program {
 public:
  explicit Program(const fs::path& home, std::vector<std::string> args = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      if (v.rfind("HOME=", 0) && v.rfind("XDG_", 0) && v.rfind("MC_REGISTRY_DIR=", 0) && v.rfind("MC_BROADCAST_DIR=", 0))
        env.push_back(v);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("MC_REGISTRY_DIR=" + (home / "registry").string());
    env.push_back("MC_BROADCAST_DIR=" + (home / "broadcast").string());
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    args.insert(args.begin(), MC_PROGRAM);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, MC_PROGRAM, nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Started() const { return pid_ > 0; }
  // Waits for the end of the process; its exit status, -1 when it still runs after the time.
  int WaitExit(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

// Polls the X server until a window with the title is mapped (bounded).
bool WaitForWindow(const std::string& title, ScreenWindow* out, int minWidth = 0,
                   std::chrono::seconds limit = std::chrono::seconds(30)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    auto found = WindowsTitled(title, minWidth);
    if (!found.empty()) {
      if (out) *out = found.front();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

QImage Photograph(const ScreenWindow& w, const std::string& name) {
  QImage shot;
  QtGuiThread::Invoke([&] {
    shot = QGuiApplication::primaryScreen()->grabWindow(0, w.x, w.y, w.width, w.height).toImage();
  });
  shot.save(QString::fromStdString((fs::path(MC_PROGRAM).parent_path().parent_path() / "tests" / name).string()));
  return shot;
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

class MattecraftProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QtGuiThread::Ensure());
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    char pattern[] = "/tmp/mattecraft-home-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    home_ = pattern;
  }
  void TearDown() override {
    if (!home_.empty()) fs::remove_all(home_);
  }
  void RegisterFilters() {
    ASSERT_EQ(0, Shell("MC_REGISTRY_DIR='" + (home_ / "registry").string() + "' HOME='" + home_.string() + "' '" +
                     MC_REGSVR + "' /s '" + MC_FILTERS + "'"));
  }
  int Broadcast(const std::string& name) {
    return Shell("MC_BROADCAST_DIR='" + (home_ / "broadcast").string() + "' '" + MC_BROADCAST_PROBE + "' " + name + " 0 0");
  }
  fs::path SettingsFile() const { return home_ / ".local/share/Mattecraft/Mattecraft.settings"; }
  fs::path home_;
};
}  // namespace

// With the filter library installed the main window comes up without a message; "MCQUIT" from another
// process ends it at once, with no question and without saving the settings.
TEST_F(MattecraftProcessTest, TheMainWindowAppearsAndQuitsOnMcquit) {
  RegisterFilters();
  Program program(home_);
  ASSERT_TRUE(program.Started());
  // The splash (600 x 320, drawn by the program) comes first, then the main window (at least 930 x 540).
  ScreenWindow splash;
  ASSERT_TRUE(WaitForWindow("mattecraft", &splash, 600));
  if (splash.width == 600) {
    // It stays 5 s; the X server may show it black until its first picture arrives.
    QRgb floor = 0;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
         floor != qRgb(0x10, 0xB0, 0x40) && std::chrono::steady_clock::now() < end;) {
      QImage picture = Photograph(splash, "mattecraft-splash.png");
      ASSERT_FALSE(picture.isNull());
      floor = picture.pixel(300, 300) | 0xFF000000;
    }
    EXPECT_EQ(qRgb(0x10, 0xB0, 0x40), floor) << "the studio floor";
  }
  ScreenWindow main;
  ASSERT_TRUE(WaitForWindow("mattecraft", &main, 930));
  EXPECT_GE(main.height, 540);
  // The caption, the menu bar ("File Edit View Tools Help") and the controls are on the screen.
  int dark = 0;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       dark <= 40 && std::chrono::steady_clock::now() < end;) {
    QImage shot = Photograph(main, "mattecraft-main.png");
    ASSERT_FALSE(shot.isNull());
    dark = 0;
    for (int y = 28; y < 44; ++y)
      for (int x = 5; x < 200; ++x) dark += qGray(shot.pixel(x, y)) < 80;
    // The controls too: the preview's dark placeholder fills the upper right.
    int preview = 0;
    for (int y = 100; y < 400; y += 10)
      for (int x = main.width / 2; x < main.width - 40; x += 10) preview += qGray(shot.pixel(x, y)) < 128;
    if (preview < 500) dark = 0;
    if (dark <= 40) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_GT(dark, 40);
  EXPECT_TRUE(WindowsTitled("Mattecraft").empty()) << "no message box";

  EXPECT_EQ(0, Broadcast("MCQUIT"));
  EXPECT_EQ(0, program.WaitExit(std::chrono::seconds(20)));
  EXPECT_FALSE(fs::exists(SettingsFile())) << "quitting saves no settings";
}

// Without the filter library the program says so and stays open.
TEST_F(MattecraftProcessTest, AMissingFilterLibraryIsReported) {
  Program program(home_);
  ASSERT_TRUE(program.Started());
  ScreenWindow box;
  ASSERT_TRUE(WaitForWindow("Mattecraft", &box));
  ScreenWindow main;
  ASSERT_TRUE(WaitForWindow("mattecraft", &main, 930));
  Photograph(box, "mattecraft-missing-filters.png");
  EXPECT_LT(box.width, main.width);
  EXPECT_EQ(-1, program.WaitExit(std::chrono::milliseconds(200))) << "the program stays open";
}
