// The program's memory over the recording road and project reloads: the sample project opened from the
// command line, recorded N times with "Render", 2.5 s, "Stop", then loaded again with Ctrl+O (the file
// typed into the file dialog) ten times. RSS (VmRSS) after the 1st, 10th and 20th recording and after the
// 1st and 10th reload, with threads and descriptors.
// Usage: MemoryBench [CYCLES [RELOADS]]   (default 20 and 10; run under Xvfb with LIBGL_ALWAYS_SOFTWARE=1)
// MC_MEMORY_HEAP=1: at each report gdb also has the program print malloc_stats() (to its stderr) and
// release the allocator's free memory (malloc_trim), and the RSS after the trim is shown: what the trim
// gives back is memory the allocator kept, not memory in use.
// MC_MEMORY_WRAPPER=SCRIPT: the program is started through SCRIPT (which ends by executing it with the
// arguments given), e.g. under heaptrack; RELOADS 0 and a kill (MC_MEMORY_KILL=1) keep the heap at the end.
#include "ProgramTestSupport.h"

#include <dirent.h>

using namespace mctest;

namespace {
long StatusKilobytes(pid_t pid, const char* key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}
int Descriptors(pid_t pid) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}
void Report(pid_t pid, const std::string& when) {
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the program at rest
  std::printf("%-22s RSS %7.1f MB  threads %3ld  descriptors %3d", when.c_str(),
              StatusKilobytes(pid, "VmRSS:") / 1024.0, StatusKilobytes(pid, "Threads:"), Descriptors(pid));
  if (const char* heap = std::getenv("MC_MEMORY_HEAP"); heap && *heap == '1') {
    std::fflush(stdout);
    std::fprintf(stderr, "--- malloc_stats %s\n", when.c_str());
    Shell("gdb -p " + std::to_string(pid) +
          " -batch -nx -ex 'call (void)malloc_stats()' -ex 'call (int)malloc_trim(0)' >/dev/null 2>&1");
    std::printf("  after malloc_trim %7.1f MB", StatusKilobytes(pid, "VmRSS:") / 1024.0);
  }
  std::printf("\n");
  std::fflush(stdout);
}

class Typist {
 public:
  Typist() : display_(XOpenDisplay(nullptr)) {}
  ~Typist() {
    if (display_) XCloseDisplay(display_);
  }
  void Type(const std::string& text) {
    for (char c : text) {
      KeySym key = NoSymbol;
      bool shift = false;
      if (std::isalpha(static_cast<unsigned char>(c))) {
        key = XStringToKeysym(std::string(1, static_cast<char>(std::tolower(c))).c_str());
        shift = std::isupper(static_cast<unsigned char>(c));
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        key = XK_0 + (c - '0');
      } else if (c == '/') {
        key = XK_slash;
      } else if (c == '.') {
        key = XK_period;
      } else if (c == '-') {
        key = XK_minus;
      } else if (c == '_') {
        key = XK_minus;
        shift = true;
      }
      if (key == NoSymbol) continue;
      KeyCode code = XKeysymToKeycode(display_, key);
      KeyCode shiftCode = XKeysymToKeycode(display_, XK_Shift_L);
      if (shift) XTestFakeKeyEvent(display_, shiftCode, True, 0);
      XTestFakeKeyEvent(display_, code, True, 0);
      XTestFakeKeyEvent(display_, code, False, 0);
      if (shift) XTestFakeKeyEvent(display_, shiftCode, False, 0);
      XSync(display_, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  }

 private:
  Display* display_;
};
}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const int reloads = argc > 2 ? std::max(0, std::atoi(argv[2])) : 10;
  const char* wrapper = std::getenv("MC_MEMORY_WRAPPER");
  if (!QtGuiThread::Ensure()) return 1;
  char pattern[] = "/tmp/mattecraft-memory-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path home = pattern;
  const std::string registry = "MC_REGISTRY_DIR=" + Quote((home / "registry").string()) + " HOME=" + Quote(home.string());
  for (const char* server : {MC_QUARTZ, MC_SYSFILTERS, MC_FILTERS})
    if (Shell(registry + " '" MC_REGSVR "' /s '" + std::string(server) + "'") != 0) return 1;
  const fs::path sets = home / "sets";
  fs::create_directories(sets);
  fs::copy(MC_SAMPLES "/Studio", sets / "Studio", fs::copy_options::recursive);
  fs::copy_file(MC_SAMPLES "/Studio.set", sets / "Studio.set");
  const fs::path clip = sets / "presenter.mp4", recording = sets / "studio-recording.mp4";
  if (Shell("'" MC_SAMPLES "/make-sample-clip.sh' " + Quote(clip.string()) + " 10 >/dev/null")) return 1;

  Program program(home, {"/file:" + (sets / "Studio.set").string()}, wrapper && *wrapper ? wrapper : MC_PROGRAM);
  ScreenWindow main;
  // Room for a program slowed by a wrapper (heaptrack, LeakSanitizer).
  if (!program.Started() || !WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(240)) ||
      !WaitForPreview(main, true, "bench-memory.png")) {
    std::fprintf(stderr, "the program did not show the sample project\n");
    return 1;
  }
  Report(program.Pid(), "opened");
  Input input;
  for (int i = 1; i <= cycles; ++i) {
    fs::remove(recording);
    input.Click(main, kRenderX, kRenderY);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    input.Click(main, kRenderX, kRenderStopY);
    if (!WaitForClosedFile(recording, std::chrono::seconds(60))) {
      std::fprintf(stderr, "recording %d did not end\n", i);
      return 1;
    }
    if (i == 1 || i == 10 || i == cycles) Report(program.Pid(), "after " + std::to_string(i) + " Render/Stop");
  }
  Typist typist;
  for (int i = 1; i <= reloads; ++i) {
    input.PointAt(main);
    input.Key(XK_o, {XK_Control_L});
    // "save changes?" first when the project counts as changed: No.
    ScreenWindow question;
    if (WaitForWindow("Mattecraft", &question, 0, std::chrono::seconds(3))) {
      input.PointAt(question);
      input.Key(XK_n);
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));  // the file dialog, its focus in the name
    typist.Type((sets / "Studio.set").string());
    input.Key(XK_Return);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    if (!WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(60)) ||
        !WaitForPreview(main, true, "bench-memory-reload.png")) {
      std::fprintf(stderr, "reload %d did not show the project\n", i);
      return 1;
    }
    if (i == 1 || i == 10 || i == reloads)
      Report(program.Pid(), "after " + std::to_string(i) + " reload" + (i > 1 ? "s" : ""));
  }
  if (const char* kill = std::getenv("MC_MEMORY_KILL"); kill && *kill == '1') {
    program.Signal(SIGKILL);
    program.WaitExit(std::chrono::seconds(20));
    fs::remove_all(home);
    return 0;
  }
  Shell("MC_BROADCAST_DIR=" + Quote((home / "broadcast").string()) + " '" MC_BROADCAST_PROBE "' MCQUIT 0 0");
  program.WaitExit(std::chrono::seconds(20));
  fs::remove_all(home);
  return 0;
}
