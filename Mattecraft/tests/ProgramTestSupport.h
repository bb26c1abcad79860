// Starts the program as the operator does: its own process on the X server, with a home and registry of
// its own; windows are found on the X server and photographed there.
#pragma once
#include <Gdi/QtGuiThread.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>



extern char** environ;

namespace mctest {
namespace fs = std::filesystem;

struct ScreenWindow {
  std::string title;
  int x = 0, y = 0, width = 0, height = 0;
};

// Top-level windows of the X server named by their title (the window class is the program's).
inline std::vector<ScreenWindow> WindowsTitled(const std::string& title, int minWidth = 0) {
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
  // The program itself, or a script that ends by executing it (the pid stays the program's).
  explicit Program(const fs::path& home, std::vector<std::string> args = {}, const std::string& executable = MC_PROGRAM) {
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
    args.insert(args.begin(), executable);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, executable.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  }
  pid_t Pid() const { return pid_; }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Started() const { return pid_ > 0; }
  // Sends the process a signal (SIGTERM: asked to close; SIGKILL: killed).
  void Signal(int signal) {
    if (pid_ > 0 && !exited_) kill(pid_, signal);
  }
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
// The cores this process may run on (a pinned run counts only its own).
inline unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
}

// Keeps all usable cores but two busy with spinning threads until destroyed, or for the limit at most.
class BusyCores {
 public:
  explicit BusyCores(bool on, std::chrono::seconds limit = std::chrono::seconds(60)) {
    if (!on) return;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (unsigned i = 2; i < UsableCores(); ++i)
      threads_.emplace_back([this, end] {
        volatile unsigned long spin = 0;
        while (!stop_ && std::chrono::steady_clock::now() < end)
          for (int k = 0; k < 100000; ++k) spin = spin + 1;
      });
  }
  ~BusyCores() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;
  size_t Count() const { return threads_.size(); }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// Waits (bounded) until the count of windows with the title (and at least the width) is the one wanted.
inline bool WaitForCount(const std::string& title, size_t wanted, std::chrono::seconds limit, int minWidth = 0) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (WindowsTitled(title, minWidth).size() == wanted) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return WindowsTitled(title, minWidth).size() == wanted;
}

inline bool WaitForWindow(const std::string& title, ScreenWindow* out, int minWidth = 0,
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

inline QImage Photograph(const ScreenWindow& w, const std::string& name) {
  QImage shot;
  QtGuiThread::Invoke([&] {
    shot = QGuiApplication::primaryScreen()->grabWindow(0, w.x, w.y, w.width, w.height).toImage();
  });
  shot.save(QString::fromStdString((fs::path(MC_PROGRAM).parent_path().parent_path() / "tests" / name).string()));
  return shot;
}

inline std::string ReadFileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline int Shell(const std::string& command) { return std::system(command.c_str()); }

// Broadcasts a registered message to the programs started with that home.
inline int Broadcast(const fs::path& home, const std::string& name) {
  return Shell("MC_BROADCAST_DIR='" + (home / "broadcast").string() + "' '" + MC_BROADCAST_PROBE + "' " + name + " 0 0");
}

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A command's standard output; its exit status goes to status.
inline std::string Output(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return output;
  }
  char buffer[65536];
  size_t read = 0;
  while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, read);
  const int result = pclose(pipe);
  if (status) *status = result;
  return output;
}

// One value of ffprobe's flat output of a stream ("codec_name", "width", "duration", "nb_read_frames"...).
inline std::string StreamValue(const std::string& probe, const std::string& stream, const std::string& key) {
  std::smatch m;
  const std::regex line("streams\\.stream\\." + stream + "\\." + key + "=\"?([^\"\\n]*)\"?");
  return std::regex_search(probe, m, line) ? m[1].str() : std::string();
}
// ffprobe's description of a file's first video (stream 0) and audio (stream 1) streams, frames counted.
inline std::string Probe(const fs::path& file, std::string* errors = nullptr) {
  const std::string probe = Output("ffprobe -v error -count_frames -show_entries "
                                   "stream=index,codec_type,codec_name,width,height,duration,nb_read_frames,sample_rate "
                                   "-of flat " + Quote(file.string()) + " 2>" + Quote(file.string() + ".probe-errors"));
  if (errors) *errors = ReadFileText(file.string() + ".probe-errors");
  fs::remove(file.string() + ".probe-errors");
  return probe;
}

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
  // Wheel notches at a point of the window: positive away from the operator (X button 4), negative towards.
  void Wheel(const ScreenWindow& w, int dx, int dy, int notches) {
    PointAt(w, dx, dy);
    const unsigned button = notches > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(notches); ++i) {
      XTestFakeButtonEvent(display_, button, True, 50);
      XTestFakeButtonEvent(display_, button, False, 0);
    }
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

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A project file without its thumbnail, which follows the rendered picture.
inline std::string ProjectWithoutThumbnail(const fs::path& path) {
  std::string text = ReadFile(path);
  size_t begin = text.find("<Thumbnail");
  if (begin == std::string::npos) return text;
  size_t end = text.find("</Thumbnail>", begin);
  return end == std::string::npos ? text : text.erase(begin, end + 12 - begin);
}

// Waits until the file changes from what it was (bounded); false when it does not.
inline bool WaitForChange(const fs::path& path, const std::string& before, std::chrono::seconds limit = std::chrono::seconds(20)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (fs::exists(path) && ReadFile(path) != before) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Counts the preview's pixels that show a rendered set: neither the grey placeholder nor a window not
// yet painted, but lit, coloured surfaces. Waits (bounded) until the preview shows a set or, with
// wanted false, the placeholder, and the splash (600 x 320, over the main window) is gone: until then
// its colours would count and it would take the keys.
inline bool WaitForPreview(const ScreenWindow& main, bool wanted, const std::string& name) {
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60); std::chrono::steady_clock::now() < end;) {
    if (!WindowsTitled("mattecraft", 600).empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      continue;
    }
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
inline bool AnswerCloseQuestions(Input& input, KeySym saveAnswer, const std::string& name) {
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

// The bottom bar's "Render" button and the "Stop" that takes its place while recording (window coordinates).
constexpr int kRenderX = 652, kRenderY = 540, kRenderStopY = 540;

// Clicks "Render", waits the time and clicks its "Stop"; the window is photographed while it records.
// The recording starts a moment after the click (the graph is built then), longer on a loaded machine.
inline void RecordFor(Input& input, const ScreenWindow& main, std::chrono::milliseconds length, const std::string& name) {
  input.Click(main, kRenderX, kRenderY);
  const auto from = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(length, std::chrono::milliseconds(1000)));
  Photograph(main, name);
  std::this_thread::sleep_until(from + length);
  input.Click(main, kRenderX, kRenderStopY);
}

// Waits (bounded) until the file's size stays put for a second and ffprobe reads it: the recording is closed.
inline bool WaitForClosedFile(const fs::path& file, std::chrono::seconds limit = std::chrono::seconds(30)) {
  std::uintmax_t last = 0;
  int steady = 0;
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    std::error_code error;
    const std::uintmax_t size = fs::exists(file) ? fs::file_size(file, error) : 0;
    steady = size > 0 && size == last ? steady + 1 : 0;
    if (steady >= 4 && Output("ffprobe -v error " + Quote(file.string()) + " 2>&1").empty()) return true;
    last = size;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return false;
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
  // project is the set alone. The copy has no thumbnail, so it opens as changed.
  fs::path MakeStudioProject(bool withSource = true, int clipSeconds = 3) {
    fs::path sets = home_ / "sets";
    fs::create_directories(sets);
    fs::copy(MC_SAMPLES "/Studio", sets / "Studio", fs::copy_options::recursive);
    std::ofstream(sets / "Studio.set", std::ios::binary | std::ios::trunc) << ProjectWithoutThumbnail(MC_SAMPLES "/Studio.set");
    {
      std::string text = ReadFile(sets / "Studio.set");
      const size_t begin = text.find("<Streams"), end = text.find("</Streams>");
      if (!withSource && begin != std::string::npos && end != std::string::npos) text.erase(begin, end + 10 - begin);
      std::ofstream(sets / "Studio.set", std::ios::binary | std::ios::trunc) << text;
    }
    EXPECT_EQ(0, Shell("'" MC_SAMPLES "/make-sample-clip.sh' '" + (sets / "presenter.mp4").string() + "' " + std::to_string(clipSeconds) + " >/dev/null"));
    return sets / "Studio.set";
  }
  // The sample set and project copied into the home as they are, without a clip yet.
  fs::path CopySamples() {
    const fs::path sets = home_ / "sets";
    fs::create_directories(sets);
    fs::copy(MC_SAMPLES "/Studio", sets / "Studio", fs::copy_options::recursive);
    fs::copy_file(MC_SAMPLES "/Studio.set", sets / "Studio.set");
    return sets;
  }
  fs::path home_;
};

// Pictures decoded from a file with ffmpeg, as RGB rows.
struct Picture {
  int width = 0, height = 0;
  std::string rgb;
  const unsigned char* At(int x, int y) const {
    return reinterpret_cast<const unsigned char*>(rgb.data()) + (size_t(y) * width + x) * 3;
  }
};
inline Picture DecodedFrame(const fs::path& file, double second, int width, int height) {
  Picture picture{width, height, Output("ffmpeg -nostdin -v error -ss " + std::to_string(second) + " -i " +
                                        Quote(file.string()) + " -frames:v 1 -f rawvideo -pix_fmt rgb24 -")};
  return picture;
}

// What a picture shows of the sample: the green of the clip's background, the figure's face and the
// set's floor and desk (warm browns and oranges).
struct SampleColours {
  long green = 0, face = 0, set = 0;
};
inline SampleColours CountSampleColours(const std::function<QRgb(int, int)>& pixel, int x0, int y0, int x1, int y1) {
  SampleColours counts;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const QRgb c = pixel(x, y);
      const int r = qRed(c), g = qGreen(c), b = qBlue(c);
      counts.green += g > 160 && r < 110 && b < 110;
      // The face is 0xE8B894: light, red above green above blue.
      counts.face += r > 190 && g > 140 && g < 215 && b > 100 && b < 180 && r - g > 25 && g - b > 15;
      counts.set += r > 90 && r - b > 50 && g > 40 && g < r;
    }
  return counts;
}
}  // namespace mctest
