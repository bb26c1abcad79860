// Frames per second and CPU a picture of the H.264 encoder filter at 1280x720 beside ffmpeg's libx264 with
// the filter's x264 settings on the same frames (the settings each side ran with are read back from the
// streams and compared), in alternating rounds; and the peak memory of a 60-second 1080p recording.
// Usage: bench_h264_encoder [frames at 720p, default 500] [--rounds=N, default 3] [--memory]
#include "H264TestGraph.h"

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <sys/resource.h>

using namespace h264test;

namespace {

const USHORT kKbps = 4000;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs the filter graph to its end; returns the seconds it took, or a negative value on failure.
// The settings x264 writes into its stream ("options: ..."), or an empty string.
std::string X264Options(const std::string& bytes)
{
    const size_t at = bytes.find("options: ");
    return at == std::string::npos ? std::string() : bytes.substr(at + 9, bytes.find('\0', at) - at - 9);
}

double RunFilter(LONG width, LONG height, int frames, size_t* pictures, std::string* options = nullptr)
{
    Chain chain({width, height, 400000, false, 0, frames, 0}, kKbps);
    if (chain.connected != S_OK)
        return -1;
    const auto start = std::chrono::steady_clock::now();
    if (FAILED(chain.control->Run()))
        return -1;
    if (!chain.sink->WaitForEnd(30 * 60 * 1000))
        return -1;
    const double seconds = Seconds(start);
    const std::vector<Received> samples = chain.sink->Samples();
    *pictures = samples.size();
    if (options && !samples.empty())
        *options = X264Options(std::string(samples[0].data.begin(), samples[0].data.end()));
    return seconds;
}

// The frames the test source draws, as a raw NV12 file.
void WriteFrames(const std::string& path, LONG w, LONG h, int frames)
{
    std::ofstream file(path, std::ios::binary);
    std::vector<BYTE> p(size_t(w * h * 3 / 2));
    for (int index = 0; index < frames; ++index) {
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x)
                p[size_t(y * w + x)] = ((x + index * 4) % w) < w / 8 ? 235 : BYTE(16 + (x + 2 * y) % 200);
        std::memset(p.data() + w * h, 128, size_t(w * h / 2));
        file.write(reinterpret_cast<const char*>(p.data()), std::streamsize(p.size()));
    }
}

// User and system CPU seconds of this process or of its waited-for children.
double CpuSeconds(int who)
{
    struct rusage usage = {};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 && argv[1][0] != '-' ? std::atoi(argv[1]) : 500;
    bool memory = false;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        memory |= std::strcmp(argv[i], "--memory") == 0;
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
    }

    char pattern[] = "/tmp/mc_h264_bench_XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string dir = pattern;
    setenv("MC_REGISTRY_DIR", dir.c_str(), 1);
    CoInitialize(nullptr);
    McRegisterStreamingClasses();

    const std::string raw = dir + "/frames.nv12";
    WriteFrames(raw, 1280, 720, frames);
    // The filter's x264 settings: target usage 4 is the "fast" preset, CBR at the requested rate with a
    // one-second buffer and HRD signalling, a closed GOP of 6 with a fixed pattern of 5 B pictures and no
    // scene cuts (ffmpeg makes each of its I pictures an IDR), a look-ahead of one GOP without a thread
    // of its own, and x264's thread count capped at four (given to x264 itself: ffmpeg's -threads costs
    // ffmpeg more system time).
    const int threads = std::clamp(int(std::thread::hardware_concurrency()) * 3 / 2, 1, 4);
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt nv12 -s 1280x720 -r 25 -i '" + raw
                                + "' -c:v libx264 -preset fast -b:v " + std::to_string(kKbps) + "k -maxrate "
                                + std::to_string(kKbps) + "k -bufsize " + std::to_string(kKbps)
                                + "k -x264-params keyint=6:min-keyint=6:scenecut=0:bframes=5:b-adapt=0:open-gop=0"
                                  ":nal-hrd=cbr:rc-lookahead=6:sync-lookahead=0:threads="
                                + std::to_string(threads) + " -f null -";

    // Rounds alternate between the two so that a change in the machine's load falls on both; the best
    // round of each is compared.
    double filterBest = 0, ffBest = 0, filterCpu = 0, ffCpu = 0;
    std::string filterOptions;
    bool ffFailed = false;
    for (int round = 0; round < rounds; ++round) {
        size_t pictures = 0;
        const double cpuBefore = CpuSeconds(RUSAGE_SELF);
        const double filterSeconds = RunFilter(1280, 720, frames, &pictures, &filterOptions);
        filterCpu += CpuSeconds(RUSAGE_SELF) - cpuBefore;
        if (filterSeconds < 0 || pictures != size_t(frames)) {
            std::fprintf(stderr, "filter run failed (%zu of %d pictures)\n", pictures, frames);
            return 1;
        }
        filterBest = std::max(filterBest, frames / filterSeconds);
        const double childBefore = CpuSeconds(RUSAGE_CHILDREN);
        const auto ffStart = std::chrono::steady_clock::now();
        ffFailed |= std::system(command.c_str()) != 0;
        const double ffSeconds = Seconds(ffStart);
        ffCpu += CpuSeconds(RUSAGE_CHILDREN) - childBefore;
        ffBest = std::max(ffBest, frames / ffSeconds);
    }
    // The settings each side's x264 ran with, from the stream's own record of them.
    std::string ffOptions;
    const std::string sample = dir + "/ffmpeg.h264";
    std::string once = command;
    once.replace(once.rfind("-f null -"), std::string::npos, "-frames:v 1 -f h264 '" + sample + "'");
    if (std::system(once.c_str()) == 0) {
        std::ifstream file(sample, std::ios::binary);
        ffOptions = X264Options(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
    }
    // The filter forces its I and IDR pictures itself, so its keyint fields differ from ffmpeg's.
    auto withoutKeyint = [](std::string options) {
        for (const char* field : {" keyint=", " keyint_min="}) {
            const size_t at = options.find(field);
            if (at != std::string::npos)
                options.erase(at, options.find(' ', at + 1) - at);
        }
        return options;
    };
    std::printf("x264 settings %s\n  filter: %s\n  ffmpeg: %s\n",
                !filterOptions.empty() && withoutKeyint(filterOptions) == withoutKeyint(ffOptions)
                    ? "the same but for keyint"
                    : "DIFFER",
                filterOptions.c_str(), ffOptions.c_str());
    std::printf("1280x720, %d frames, %u kbit/s, best of %d rounds\n", frames, kKbps, rounds);
    std::printf("  filter:          %8.1f fps, %.1f ms of CPU a picture\n", filterBest, filterCpu * 1000 / rounds / frames);
    if (!ffFailed)
        std::printf("  ffmpeg libx264:  %8.1f fps, %.1f ms of CPU a picture (includes reading the raw file)\n"
                    "  ratio filter/ffmpeg: %.2f\n",
                    ffBest, ffCpu * 1000 / rounds / frames, filterBest / ffBest);
    else
        std::printf("  ffmpeg libx264: failed to run\n");

    if (memory) {
        struct rusage before = {};
        getrusage(RUSAGE_SELF, &before);
        size_t pictures = 0;
        const double seconds = RunFilter(1920, 1080, 1500, &pictures);
        struct rusage after = {};
        getrusage(RUSAGE_SELF, &after);
        std::printf("1920x1080, 60 s (1500 frames): %s in %.1f s, peak resident %.1f MB (before %.1f MB)\n",
                    seconds < 0 ? "failed" : "encoded", seconds, after.ru_maxrss / 1024.0, before.ru_maxrss / 1024.0);
    }
    CoUninitialize();
    std::filesystem::remove_all(dir);
    return 0;
}
