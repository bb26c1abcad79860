// The sample project (1280x720, 25 fps, the keyed presenter in the Studio set) recorded by the program
// itself, started with its project argument under the X server of DISPLAY and driven with a click on
// "Render". The output runs in "Auto" frame rate, so the program renders as fast as it can and ends the
// recording with the clip: frames per second of the whole road against real time, from the button's
// release (the click's end; the bench's hand rests 200 ms before it) to the moment the program lets go of
// the file. Beside it, the same kind of picture by one ffmpeg run (chromakey, overlay on a still of the
// set, libx264, aac), and the ratio. The program's peak memory (VmHWM) over the 60-second recording is
// read before it quits, its CPU time per recorded frame from /proc, and, before the recording, its CPU
// over 10 s with the project open and nothing playing. With --busy the bench keeps all cores but two busy with spinning threads of its own
// while the program records.
// Usage: ProgramRoadBench [SECONDS] [--busy]   (default 60; run under Xvfb with LIBGL_ALWAYS_SOFTWARE=1)
#include "ProgramTestSupport.h"

#include <sys/resource.h>

#include <atomic>

using namespace mctest;

namespace {
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}
// User and system CPU seconds of a process so far.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  // After the name: state is field 3, utime 14, stime 15.
  for (int index = 3; index <= 15 && fields >> field; ++index)
    if (index == 14 || index == 15) ticks += std::atof(field.c_str());
  return ticks / double(sysconf(_SC_CLK_TCK));
}
// Whether a descriptor of the process refers to the file (its canonical path).
bool Holds(pid_t pid, const fs::path& wanted) {
  std::error_code error;
  for (fs::directory_iterator entry("/proc/" + std::to_string(pid) + "/fd", error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code link;
    if (fs::read_symlink(entry->path(), link) == wanted) return true;
  }
  return false;
}
// The program opens the recording, writes it and lets it go: when the file was let go for good (not
// taken again within a moment, complete for ffprobe), or the epoch when it never was within the limit.
std::chrono::steady_clock::time_point WhenLetGo(pid_t pid, const fs::path& file, std::chrono::seconds limit) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + limit;
  bool taken = false;
  Clock::time_point letGo{};
  std::error_code error;
  const fs::path canonical = fs::weakly_canonical(file, error);
  while (Clock::now() < end) {
    const bool holds = Holds(pid, canonical);
    const Clock::time_point now = Clock::now();
    if (holds) {
      taken = true;
      letGo = {};
    } else if (taken && letGo == Clock::time_point{}) {
      letGo = now;
    } else if (taken && now - letGo >= std::chrono::milliseconds(300)) {
      if (Output("ffprobe -v error " + Quote(file.string()) + " 2>&1").empty()) return letGo;
      letGo = {};
      taken = false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {};
}
long PeakKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}
}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 && argv[1][0] != '-' ? std::max(4, std::atoi(argv[1])) : 60;
  bool busy = false;
  for (int i = 1; i < argc; ++i) busy |= std::string(argv[i]) == "--busy";
  if (!QtGuiThread::Ensure()) return 1;
  char pattern[] = "/tmp/mattecraft-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path home = pattern;
  const std::string registry = "MC_REGISTRY_DIR=" + Quote((home / "registry").string()) + " HOME=" + Quote(home.string());
  for (const char* server : {MC_QUARTZ, MC_SYSFILTERS, MC_FILTERS})
    if (Shell(registry + " '" MC_REGSVR "' /s '" + std::string(server) + "'") != 0) return 1;
  const fs::path sets = home / "sets";
  fs::create_directories(sets);
  fs::copy(MC_SAMPLES "/Studio", sets / "Studio", fs::copy_options::recursive);
  std::string project = ReadFileText(MC_SAMPLES "/Studio.set");
  project.insert(project.find("<Output Type=\"Mp4\"") + 7, " FrameRate=\"Auto\"");
  std::ofstream(sets / "Studio.set", std::ios::binary) << project;
  const fs::path clip = sets / "presenter.mp4", recording = sets / "studio-recording.mp4";
  if (Shell("'" MC_SAMPLES "/make-sample-clip.sh' " + Quote(clip.string()) + " " + std::to_string(seconds) + " >/dev/null"))
    return 1;

  Program program(home, {"/file:" + (sets / "Studio.set").string()});
  ScreenWindow main;
  if (!program.Started() || !WaitForWindow("Mattecraft [Studio.set]", &main, 930, std::chrono::seconds(60)) ||
      !WaitForPreview(main, true, "bench-preview.png")) {
    std::fprintf(stderr, "the program did not show the sample project\n");
    return 1;
  }
  // The project open, nothing playing: what the program takes at rest.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double idleCpuStart = CpuSeconds(program.Pid());
  const auto idleStarted = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const double idleShare = (CpuSeconds(program.Pid()) - idleCpuStart) / Seconds(idleStarted);
  Input input;
  double programSeconds = 0, recordingCpu = 0;
  size_t busyThreads = 0;
  {
    BusyCores cores(busy, std::chrono::hours(1));
    busyThreads = cores.Count();
    const double cpuStart = CpuSeconds(program.Pid());
    input.Click(main, kRenderX, kRenderY);  // returns once the server has taken the release
    const auto started = std::chrono::steady_clock::now();
    const auto letGo = WhenLetGo(program.Pid(), recording, std::chrono::seconds(seconds * 20));
    if (letGo == std::chrono::steady_clock::time_point{}) {
      std::fprintf(stderr, "the recording did not end\n");
      return 1;
    }
    programSeconds = std::chrono::duration<double>(letGo - started).count();
    recordingCpu = CpuSeconds(program.Pid()) - cpuStart;
  }
  const long peak = PeakKilobytes(program.Pid());
  const std::string probe = Probe(recording);
  const int frames = std::atoi(StreamValue(probe, "0", "nb_read_frames").c_str());
  Shell("MC_BROADCAST_DIR=" + Quote((home / "broadcast").string()) + " '" MC_BROADCAST_PROBE "' MCQUIT 0 0");
  program.WaitExit(std::chrono::seconds(20));

  // The same picture by ffmpeg: the keyed clip over a still of the set, one run.
  const fs::path still = sets / "set-still.png", made = sets / "ffmpeg.mp4";
  Shell("ffmpeg -nostdin -v error -y -ss 0 -i " + Quote(recording.string()) + " -frames:v 1 " + Quote(still.string()));
  rusage childrenBefore{};
  getrusage(RUSAGE_CHILDREN, &childrenBefore);
  const auto ffmpegStarted = std::chrono::steady_clock::now();
  const int ffmpegStatus = Shell(
      "ffmpeg -nostdin -v error -y -loop 1 -framerate 25 -i " + Quote(still.string()) + " -i " + Quote(clip.string()) +
      " -filter_complex \"[1:v]chromakey=0x00FF00:0.12:0.08,scale=1280:720[k];[0:v][k]overlay=shortest=1,format=yuv420p[v]\""
      " -map \"[v]\" -map 1:a -c:v libx264 -b:v 4M -c:a aac -b:a 128k " + Quote(made.string()));
  const double ffmpegSeconds = Seconds(ffmpegStarted);
  rusage childrenAfter{};
  getrusage(RUSAGE_CHILDREN, &childrenAfter);
  auto cpu = [](const rusage& u) {
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  const double ffmpegCpu = cpu(childrenAfter) - cpu(childrenBefore);
  const int ffmpegFrames = std::atoi(StreamValue(Probe(made), "0", "nb_read_frames").c_str());

  const double programFps = frames / programSeconds, ffmpegFps = ffmpegFrames / ffmpegSeconds;
  std::printf("sample project, 1280x720, clip of %d s at 25 fps\n", seconds);
  std::printf("program (Auto, click to file let go): %d frames in %.1f s = %.1f fps, %.2f x real time\n", frames,
              programSeconds, programFps, programFps / 25.0);
  std::printf("ffmpeg -filter_complex (exit %d):          %d frames in %.1f s = %.1f fps, %.2f x real time\n",
              ffmpegStatus, ffmpegFrames, ffmpegSeconds, ffmpegFps, ffmpegFps / 25.0);
  std::printf("ratio program / ffmpeg: %.2f\n", ffmpegFps > 0 ? programFps / ffmpegFps : 0.0);
  std::printf("program peak memory (VmHWM) over the recording: %.1f MiB\n", peak / 1024.0);
  std::printf("program CPU per frame: %.0f ms (%.1f s of CPU for %d frames)%s\n",
              frames > 0 ? recordingCpu * 1000 / frames : 0.0, recordingCpu, frames,
              busyThreads ? (", " + std::to_string(busyThreads) + " cores kept busy by the bench").c_str() : "");
  std::printf("ffmpeg CPU per frame: %.0f ms; ratio of CPU per frame program / ffmpeg: %.2f\n",
              ffmpegFrames > 0 ? ffmpegCpu * 1000 / ffmpegFrames : 0.0,
              frames > 0 && ffmpegFrames > 0 && ffmpegCpu > 0 ? (recordingCpu / frames) / (ffmpegCpu / ffmpegFrames) : 0.0);
  std::printf("program idle (project open, nothing playing): %.1f %% of one core over 10 s\n", idleShare * 100);
  fs::remove_all(home);
  return 0;
}
