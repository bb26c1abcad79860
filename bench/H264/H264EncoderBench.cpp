// Frames per second of the H.264 encoder filter at 1280x720 beside ffmpeg's libx264 with the same
// preset and bit rate on the same frames, and the peak memory of a 60-second 1080p recording.
// Usage: bench_h264_encoder [frames at 720p, default 500] [--memory]
#include "H264TestGraph.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>

using namespace h264test;

namespace {

const USHORT kKbps = 4000;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs the filter graph to its end; returns the seconds it took, or a negative value on failure.
double RunFilter(LONG width, LONG height, int frames, size_t* pictures)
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
    *pictures = chain.sink->Samples().size();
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

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 && argv[1][0] != '-' ? std::atoi(argv[1]) : 500;
    bool memory = false;
    for (int i = 1; i < argc; ++i)
        memory |= std::strcmp(argv[i], "--memory") == 0;

    char pattern[] = "/tmp/mc_h264_bench_XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string dir = pattern;
    setenv("MC_REGISTRY_DIR", dir.c_str(), 1);
    CoInitialize(nullptr);
    McRegisterStreamingClasses();

    size_t pictures = 0;
    const double filterSeconds = RunFilter(1280, 720, frames, &pictures);
    if (filterSeconds < 0 || pictures != size_t(frames)) {
        std::fprintf(stderr, "filter run failed (%zu of %d pictures)\n", pictures, frames);
        return 1;
    }
    const std::string raw = dir + "/frames.nv12";
    WriteFrames(raw, 1280, 720, frames);
    // Target usage 4 maps onto x264's "fast" preset; the filter runs CBR at the requested rate.
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt nv12 -s 1280x720 -r 25 -i '" + raw
                                + "' -c:v libx264 -preset fast -b:v " + std::to_string(kKbps) + "k -maxrate "
                                + std::to_string(kKbps) + "k -bufsize " + std::to_string(kKbps) + "k -f null -";
    const auto ffStart = std::chrono::steady_clock::now();
    const int ffResult = std::system(command.c_str());
    const double ffSeconds = Seconds(ffStart);
    const double filterFps = frames / filterSeconds;
    const double ffFps = frames / ffSeconds;
    std::printf("1280x720, %d frames, %u kbit/s\n", frames, kKbps);
    std::printf("  filter:          %8.1f fps\n", filterFps);
    if (ffResult == 0)
        std::printf("  ffmpeg libx264:  %8.1f fps (includes reading the raw file)\n  ratio filter/ffmpeg: %.2f\n",
                    ffFps, filterFps / ffFps);
    else
        std::printf("  ffmpeg libx264: failed to run\n");

    if (memory) {
        struct rusage before = {};
        getrusage(RUSAGE_SELF, &before);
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
