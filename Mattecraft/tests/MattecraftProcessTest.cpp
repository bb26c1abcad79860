// The program as the operator starts it: its own process on the X server, with a home and registry of
// its own; windows are found on the X server and photographed there.
#include <Gdi/QtGuiThread.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// Keys and clicks through the X server's test extension, as the operator's keyboard and mouse give them.
class Input {
 public:
  Input() : display_(XOpenDisplay(nullptr)) {}
  ~Input() {
    if (display_) XCloseDisplay(display_);
  }
  bool Ready() const {
    int event = 0, error = 0, major = 0, minor = 0;
    return display_ && XTestQueryExtension(display_, &event, &error, &major, &minor);
  }
  // Moves the pointer into the window, so that its keys go there.
  void PointAt(const ScreenWindow& w, int dx = -1, int dy = -1) {
    XTestFakeMotionEvent(display_, -1, w.x + (dx < 0 ? w.width / 2 : dx), w.y + (dy < 0 ? w.height / 2 : dy), 0);
    XSync(display_, False);
  }
  void Click(const ScreenWindow& w, int dx, int dy) {
    PointAt(w, dx, dy);
    // The pointer rests a moment before the press, and the press before the release, as a hand's does.
    XTestFakeButtonEvent(display_, 1, True, 100);
    XTestFakeButtonEvent(display_, 1, False, 100);
    XSync(display_, False);
  }
  // A key with modifiers, e.g. Key(XK_s, {XK_Control_L}).
  void Key(KeySym key, std::initializer_list<KeySym> modifiers = {}) {
    for (KeySym m : modifiers) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, m), True, 0);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, 0);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), False, 0);
    for (KeySym m : modifiers) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, m), False, 0);
    XSync(display_, False);
  }

 private:
  Display* display_;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A project file without its thumbnail, which follows the rendered picture.
std::string ProjectWithoutThumbnail(const fs::path& path) {
  std::string text = ReadFile(path);
  size_t begin = text.find("<Thumbnail");
  if (begin == std::string::npos) return text;
  size_t end = text.find("</Thumbnail>", begin);
  return end == std::string::npos ? text : text.erase(begin, end + 12 - begin);
}

// Waits until the file changes from what it was (bounded); false when it does not.
bool WaitForChange(const fs::path& path, const std::string& before, std::chrono::seconds limit = std::chrono::seconds(20)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (fs::exists(path) && ReadFile(path) != before) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Counts the preview's pixels that show a rendered set: neither the grey placeholder nor a window not
// yet painted, but lit, coloured surfaces. Waits (bounded) until the preview shows a set or, with
// wanted false, the placeholder.
bool WaitForPreview(const ScreenWindow& main, bool wanted, const std::string& name) {
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60); std::chrono::steady_clock::now() < end;) {
    QImage shot = Photograph(main, name);
    int set = 0, placeholder = 0;
    for (int y = 80; y < main.height - 160; y += 8)
      for (int x = main.width / 2; x < main.width - 20; x += 8) {
        QRgb c = shot.pixel(x, y);
        const int spread = std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)});
        set += qGray(c) > 24 && spread > 12;
        placeholder += qGray(c) == 0xA9 && spread == 0;
      }
    if (wanted ? set >= 200 : placeholder >= 1000) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return false;
}

// Answers "Quit Mattecraft?" with Yes and then the save question with the key given; photographs both.
bool AnswerCloseQuestions(Input& input, KeySym saveAnswer, const std::string& name) {
  ScreenWindow box;
  if (!WaitForWindow("Mattecraft", &box)) return false;
  Photograph(box, name + "-quit-question.png");
  input.PointAt(box);
  input.Key(XK_y);
  // The quit question goes, then the save question comes up in its own box.
  bool gone = false;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10); !gone && std::chrono::steady_clock::now() < end;) {
    gone = WindowsTitled("Mattecraft").empty();
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ScreenWindow save;
  if (!WaitForWindow("Mattecraft", &save)) return false;
  Photograph(save, name + "-save-question.png");
  input.PointAt(save);
  input.Key(saveAnswer);
  return true;
}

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
  // The streaming classes and the system filters play the sources; the filter library is what the
  // start-up check looks for.
  void RegisterFilters() {
    for (const char* server : {MC_QUARTZ, MC_SYSFILTERS, MC_FILTERS})
      ASSERT_EQ(0, Shell("MC_REGISTRY_DIR='" + (home_ / "registry").string() + "' HOME='" + home_.string() + "' '" +
                         MC_REGSVR + "' /s '" + server + "'"));
  }
  int Broadcast(const std::string& name) {
    return Shell("MC_BROADCAST_DIR='" + (home_ / "broadcast").string() + "' '" + MC_BROADCAST_PROBE + "' " + name + " 0 0");
  }
  fs::path SettingsFile() const { return home_ / ".local/share/Mattecraft/Mattecraft.settings"; }
  // The sample set with a short green-screen clip, copied into the home; without its source the
  // project is the set alone.
  fs::path MakeStudioProject(bool withSource = true) {
    fs::path sets = home_ / "sets";
    fs::create_directories(sets);
    fs::copy(MC_SAMPLES "/Studio", sets / "Studio", fs::copy_options::recursive);
    fs::copy_file(MC_SAMPLES "/Studio.set", sets / "Studio.set");
    if (!withSource) {
      std::string text = ReadFile(sets / "Studio.set");
      const size_t begin = text.find("<Streams"), end = text.find("</Streams>");
      if (begin != std::string::npos && end != std::string::npos) text.erase(begin, end + 10 - begin);
      std::ofstream(sets / "Studio.set", std::ios::binary | std::ios::trunc) << text;
    }
    EXPECT_EQ(0, Shell("'" MC_SAMPLES "/make-sample-clip.sh' '" + (sets / "presenter.mp4").string() + "' 3 >/dev/null"));
    return sets / "Studio.set";
  }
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
  ASSERT_TRUE(WaitForWindow("Mattecraft [NewProject.set]", &main, 930));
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
    // The controls too: without a scene the preview's grey placeholder fills the upper right.
    int preview = 0;
    for (int y = 100; y < 400; y += 10)
      for (int x = main.width / 2; x < main.width - 40; x += 10) preview += qGray(shot.pixel(x, y)) == 0xA9;
    if (preview < 500) dark = 0;
    if (dark <= 40) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_GT(dark, 40);
  EXPECT_TRUE(WindowsTitled("Mattecraft").empty()) << "no message box";

  // The start may have stored a changed codec list; quitting writes nothing more.
  const std::string before = fs::exists(SettingsFile()) ? ReadFile(SettingsFile()) : std::string();
  EXPECT_EQ(0, Broadcast("MCQUIT"));
  EXPECT_EQ(0, program.WaitExit(std::chrono::seconds(20)));
  EXPECT_EQ(before, fs::exists(SettingsFile()) ? ReadFile(SettingsFile()) : std::string())
      << "quitting saves no settings";
}

// Without the filter library the program says so and stays open.
TEST_F(MattecraftProcessTest, AMissingFilterLibraryIsReported) {
  Program program(home_);
  ASSERT_TRUE(program.Started());
  ScreenWindow box;
  ASSERT_TRUE(WaitForWindow("Mattecraft", &box));
  ScreenWindow main;
  ASSERT_TRUE(WaitForWindow("Mattecraft [NewProject.set]", &main, 930));
  Photograph(box, "mattecraft-missing-filters.png");
  EXPECT_LT(box.width, main.width);
  EXPECT_EQ(-1, program.WaitExit(std::chrono::milliseconds(200))) << "the program stays open";
}

// A project named on the command line opens at start: its name is in the title and the preview shows
// the rendered set. Then the operator's keys drive the commands, each checked by what it leaves behind.
TEST_F(MattecraftProcessTest, TheOperatorsCommandsOnAProjectFromTheCommandLine) {
  RegisterFilters();
  const fs::path project = MakeStudioProject(false);
  Program program(home_, {"/file:" + project.string()});
  ASSERT_TRUE(program.Started());
  ScreenWindow main;
  ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(60)));
  Input input;
  ASSERT_TRUE(input.Ready()) << "the X server's test extension";

  // The preview (right of the panes, above the bottom bar) shows the set, not its grey placeholder.
  EXPECT_TRUE(WaitForPreview(main, true, "mattecraft-project.png")) << "the rendered set (mattecraft-project.png)";

  input.PointAt(main);
  const std::string opened = ReadFile(project);
  struct Step {
    const char* name;
    KeySym key;
    std::initializer_list<KeySym> modifiers;
  };
  auto run = [&](const Step& step) {
    input.PointAt(main);
    input.Key(step.key, step.modifiers);
  };
  // Save: the opened project had no thumbnail, so it counts as changed and Ctrl+S writes it with one.
  run({"save", XK_s, {XK_Control_L}});
  ASSERT_TRUE(WaitForChange(project, opened)) << "Ctrl+S saved the project";
  EXPECT_NE(std::string::npos, ReadFile(project).find("<Thumbnail")) << "saved with its thumbnail";
  const std::string saved = ProjectWithoutThumbnail(project);

  // Each save below is waited for by the change of the file.
  auto savedContent = [&]() {
    const std::string last = ReadFile(project);
    run({"save", XK_s, {XK_Control_L}});
    WaitForChange(project, last, std::chrono::seconds(10));
    return ProjectWithoutThumbnail(project);
  };
  // A step along the time line, then W moves the camera into a key frame there.
  run({"next frame", XK_Right, {}});
  run({"camera forward", XK_w, {}});
  const std::string moved = savedContent();
  EXPECT_NE(saved, moved) << "the key frame was stored";

  run({"undo", XK_z, {XK_Control_L}});
  const std::string undone = savedContent();
  EXPECT_EQ(saved, undone) << "Ctrl+Z took the key frame back";

  run({"redo", XK_y, {XK_Control_L}});
  const std::string redone = savedContent();
  EXPECT_EQ(moved, redone) << "Ctrl+Y put it again";

  // An angle typed into the heading field turns the camera: the move tool's button (M) switches the
  // fields to heading, pitch and bank; 30 degrees of heading land in the camera's key frame.
  input.Click(main, 257, 507);
  input.Click(main, 340, 509);
  input.Key(XK_End);
  for (int i = 0; i < 8; ++i) input.Key(XK_BackSpace);
  input.Key(XK_3);
  input.Key(XK_0);
  input.Key(XK_Return);
  Photograph(main, "mattecraft-angle.png");
  const std::string turned = savedContent();
  const size_t scene = turned.find("<Animation Name=\"Scene\"");
  ASSERT_NE(std::string::npos, scene);
  const size_t rotation = turned.find("<Rotation w=\"", scene);
  ASSERT_NE(std::string::npos, rotation);
  EXPECT_NEAR(std::cos(15.0 * M_PI / 180.0), std::stod(turned.substr(rotation + 13)), 1e-3)
      << "a 30 degree turn: " << turned.substr(rotation, 80);

  // Closing with unsaved work: "Quit Mattecraft?" first, then the save question; No leaves the file.
  run({"camera forward", XK_w, {}});
  const std::string last = ReadFile(project);
  run({"exit", XK_F4, {XK_Alt_L}});
  ASSERT_TRUE(AnswerCloseQuestions(input, XK_n, "mattecraft"));
  EXPECT_EQ(0, program.WaitExit(std::chrono::seconds(30)));
  EXPECT_EQ(last, ReadFile(project)) << "No saves nothing";
}

// "MCQUIT" asks nothing, but unsaved work goes into the recovery backup first, and the next start
// offers it.
TEST_F(MattecraftProcessTest, McquitKeepsUnsavedWorkForRecovery) {
  RegisterFilters();
  const fs::path project = MakeStudioProject();  // without a thumbnail it opens as changed
  {
    Program program(home_, {"/file:" + project.string()});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitForWindow("Mattecraft [Studio.set]", nullptr, 930, std::chrono::seconds(60)));
    EXPECT_EQ(0, Broadcast("MCQUIT"));
    ASSERT_EQ(0, program.WaitExit(std::chrono::seconds(30)));
  }
  std::vector<fs::path> backups;
  for (auto& entry : fs::recursive_directory_iterator(home_ / ".local/share/Mattecraft/Recovery"))
    if (entry.path().filename() == "Backup.tmp") backups.push_back(entry.path());
  ASSERT_EQ(1u, backups.size());
  EXPECT_NE(std::string::npos, ReadFile(backups.front()).find("Studio.scene")) << "the project's scene";

  Program next(home_);
  ASSERT_TRUE(next.Started());
  ScreenWindow offer;
  EXPECT_TRUE(WaitForWindow("Mattecraft Recovery", &offer, 0, std::chrono::seconds(60)));
  Photograph(offer, "mattecraft-recovery-offer.png");
}

// A scene named on the command line opens into a new project; New project closes it again.
TEST_F(MattecraftProcessTest, ASceneFromTheCommandLineAndNewProject) {
  RegisterFilters();
  const fs::path project = MakeStudioProject();
  Program program(home_, {"/scene:" + (project.parent_path() / "Studio/Studio.scene").string()});
  ASSERT_TRUE(program.Started());
  ScreenWindow main;
  ASSERT_TRUE(WaitForWindow("Mattecraft [NewProject.set]", &main, 930, std::chrono::seconds(60)));
  EXPECT_TRUE(WaitForPreview(main, true, "mattecraft-scene.png")) << "the scene in the preview";
  Input input;
  ASSERT_TRUE(input.Ready());
  // The opened scene is unsaved work: New asks first; No discards it.
  input.PointAt(main);
  input.Key(XK_n, {XK_Control_L});
  ScreenWindow question;
  ASSERT_TRUE(WaitForWindow("Mattecraft", &question)) << "the save question";
  input.PointAt(question);
  input.Key(XK_n);
  EXPECT_TRUE(WaitForPreview(main, false, "mattecraft-new.png")) << "the scene is closed";
  EXPECT_EQ(0, Broadcast("MCQUIT"));
  EXPECT_EQ(0, program.WaitExit(std::chrono::seconds(30)));
}

