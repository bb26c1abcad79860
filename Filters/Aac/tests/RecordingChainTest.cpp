// The recording chain as the program builds it: the Direct3D video source (external sync) with a
// filler drawing a moving pattern, the colour-space converter, the H.264 encoder, the MP4
// multiplexer and the File Writer; the audio source with a 1 kHz stereo sine through the AAC
// encoder into the same file. ffprobe and ffmpeg check the file.
#include <Aac/CACCEncoderFilter.h>
#include <ColorSpace/CBrixColorSpace.h>
#include <DirectShow/EvCode.h>
#include <H264/CH264EncVideoFilter.h>
#include <Mp4/Mpeg4Mux.h>
#include <Sources/CBrixAudioSource.h>
#include <Sources/CBrixD3DVideoSource.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "support/GraphFixture.h"

namespace {

const LONG kWidth = 640;
const LONG kHeight = 360;
const int kFrames = 75; // three seconds at 25 frames a second
const LONG kAudioFrames = 44100 * 3;

struct Registry
{
    std::string dir;
    bool registered = false;
    Registry()
    {
        char pattern[] = "/tmp/mc_chain_registry_XXXXXX";
        if (!mkdtemp(pattern))
            return;
        dir = pattern;
        setenv("MC_REGISTRY_DIR", dir.c_str(), 1);
        pid_t pid = fork();
        if (pid == 0) {
            execl(MC_REGSVR, "mcregsvr", "/s", MC_SYSFILTERS_LIBRARY, static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        registered = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    ~Registry()
    {
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }
};
Registry g_registry;

// RGB of the picture with the given number (a bar moving over a gradient).
void Pixel(int frame, LONG x, LONG y, BYTE* bgra)
{
    const bool bar = ((x + frame * 8) % kWidth) < kWidth / 8;
    bgra[0] = bar ? 240 : BYTE((x * 255) / kWidth);
    bgra[1] = bar ? 240 : BYTE((y * 255) / kHeight);
    bgra[2] = bar ? 240 : BYTE(128 + ((x + y) % 64));
    bgra[3] = 255;
}

class Filler : public IDirect3DSurfaceFiller
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IDirect3DSurfaceFiller) {
            *ppv = static_cast<IDirect3DSurfaceFiller*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
    STDMETHODIMP FillSurface(IDirect3DSurface9* surface) override
    {
        if (!surface)
            return E_POINTER;
        if (m_frame >= kFrames)
            return S_FALSE;
        D3DLOCKED_RECT locked = {};
        const HRESULT hr = surface->LockRect(&locked, nullptr, 0);
        if (FAILED(hr))
            return hr;
        for (LONG y = 0; y < kHeight; ++y) {
            BYTE* row = static_cast<BYTE*>(locked.pBits) + y * locked.Pitch;
            for (LONG x = 0; x < kWidth; ++x)
                Pixel(m_frame, x, y, row + 4 * x);
        }
        surface->UnlockRect();
        ++m_frame;
        return S_OK;
    }

private:
    std::atomic<ULONG> m_refs{1};
    int m_frame = 0;
};

class SineProvider : public IDataProvider
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IDataProvider) {
            *ppv = static_cast<IDataProvider*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
    STDMETHODIMP GetAudioData(BYTE** buffer, LONG* size) override
    {
        if (!buffer || !*buffer || !size)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_written >= kAudioFrames) {
            // Asked again: the source has delivered the last buffer on its streaming thread.
            m_asked = true;
            m_done.notify_all();
            return E_FAIL;
        }
        const LONG frames = std::min<LONG>({*size / 4, 4410, kAudioFrames - m_written});
        int16_t* pcm = reinterpret_cast<int16_t*>(*buffer);
        for (LONG i = 0; i < frames; ++i) {
            const int16_t v = int16_t(12000 * std::sin(2 * M_PI * 1000.0 * double(m_written + i) / 44100));
            pcm[2 * i] = pcm[2 * i + 1] = v;
        }
        m_written += frames;
        *size = frames * 4;
        return S_OK;
    }
    bool WaitUntilDelivered(int ms)
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_done.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_asked; });
    }

private:
    std::atomic<ULONG> m_refs{1};
    std::mutex m_mutex;
    std::condition_variable m_done;
    LONG m_written = 0;
    bool m_asked = false;
};

std::string Shell(const std::string& command)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    char line[512];
    while (pipe && fgets(line, sizeof line, pipe))
        text += line;
    if (pipe)
        pclose(pipe);
    return text;
}

std::vector<BYTE> ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(RecordingChain, VideoAndAudioIntoOneMp4)
{
    ASSERT_TRUE(g_registry.registered);
    char pattern[] = "/tmp/mc_chain_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string dir = pattern;
    const std::string out = dir + "/chain.mp4";
    Filler filler;
    SineProvider provider;
    {
        filtertest::Graph graph;
        HRESULT hr = S_OK;
        auto* video = static_cast<CBrixD3DVideoSource*>(CBrixD3DVideoSource::CreateInstance(nullptr, &hr));
        auto* converter = static_cast<CBrixColorSpace*>(CBrixColorSpace::CreateInstance(nullptr, &hr));
        auto* h264 = static_cast<CH264EncVideoFilter*>(CH264EncVideoFilter::CreateInstance(nullptr, &hr));
        auto* audio = static_cast<CBrixAudioSource*>(CBrixAudioSource::CreateInstance(nullptr, &hr));
        auto* aac = static_cast<CACCEncoderFilter*>(CACCEncoderFilter::CreateInstance(nullptr, &hr));
        auto* mux = static_cast<Mpeg4Mux*>(Mpeg4Mux::CreateInstance(nullptr, &hr));
        IBaseFilter* writer = nullptr;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         reinterpret_cast<void**>(&writer)));
        IBaseFilter* filters[] = {video, converter, h264, audio, aac, mux};
        const wchar_t* names[] = {L"video", L"converter", L"h264", L"audio", L"aac", L"mux"};
        for (int i = 0; i < 6; ++i) {
            filters[i]->AddRef();
            ASSERT_EQ(S_OK, graph.Add(filters[i], names[i]));
        }
        ASSERT_EQ(S_OK, graph.Add(writer, L"writer"));
        IFileSinkFilter* sink = nullptr;
        writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink));
        const std::wstring name(out.begin(), out.end());
        ASSERT_EQ(S_OK, sink->SetFileName(name.c_str(), nullptr));
        sink->Release();

        ASSERT_EQ(S_OK, video->SetPixelFormat(4)); // RGB32
        ASSERT_EQ(S_OK, video->SetSize(kWidth, kHeight));
        ASSERT_EQ(S_OK, video->SetAvgTimePerFrame(400000));
        ASSERT_EQ(S_OK, video->SetExternalSync(TRUE));
        ASSERT_EQ(S_OK, video->SetSurfaceFiller(&filler));
        WAVEFORMATEX wfx = {1, 2, 44100, 44100 * 4, 4, 16, 0};
        ASSERT_EQ(S_OK, audio->SetFormat(&wfx));
        ASSERT_EQ(S_OK, audio->SetExternalSync(TRUE));
        ASSERT_EQ(S_OK, audio->SetDataProvider(&provider));
        h264->SetTargetKbps(3000);

        ASSERT_EQ(S_OK, graph.Connect(filtertest::PinOf(video, 0), filtertest::PinOf(converter, 0)));
        ASSERT_EQ(S_OK, graph.Connect(filtertest::PinOf(converter, 1), filtertest::PinOf(h264, 0)));
        ASSERT_EQ(S_OK, graph.Connect(filtertest::PinOf(h264, 1), mux->GetPin(0)));
        ASSERT_EQ(S_OK, graph.Connect(filtertest::PinOf(audio, 0), filtertest::PinOf(aac, 0)));
        ASSERT_EQ(S_OK, graph.Connect(filtertest::PinOf(aac, 1), mux->GetPin(1)));
        ASSERT_EQ(S_OK, graph.Connect(mux->Output(), filtertest::PinOf(writer, 0)));

        ASSERT_EQ(S_OK, graph.Control()->Run());
        // The program stops the audio stream by stopping the graph; here the encoder is told the
        // stream ended once every sample was handed over, so that it flushes its last frames.
        ASSERT_TRUE(provider.WaitUntilDelivered(60000));
        EXPECT_EQ(S_OK, filtertest::PinOf(aac, 0)->EndOfStream());
        EXPECT_TRUE(graph.WaitForEvent(EC_COMPLETE, 60000));
        EXPECT_EQ(S_OK, graph.Control()->Stop());
        for (IBaseFilter* f : filters)
            f->Release();
        writer->Release();
    }

    const std::string video = Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                  "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of csv=p=0 '" + out + "'");
    EXPECT_EQ("h264,640,360,25/1,75\n", video);
    const std::string sound = Shell("ffprobe -v error -select_streams a:0 -show_entries "
                                  "stream=codec_name,profile,sample_rate,channels -of csv=p=0 '" + out + "'");
    EXPECT_EQ("aac,LC,44100,2\n", sound);

    // Picture quality against the source pictures, upright on both sides.
    {
        std::ofstream rgb(dir + "/source.rgb", std::ios::binary);
        std::vector<BYTE> frame(size_t(kWidth * kHeight * 4));
        for (int f = 0; f < kFrames; ++f) {
            for (LONG y = 0; y < kHeight; ++y)
                for (LONG x = 0; x < kWidth; ++x)
                    Pixel(f, x, y, &frame[size_t((y * kWidth + x) * 4)]);
            rgb.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
        }
    }
    const std::string psnr = Shell("ffmpeg -nostdin -v info -i '" + out + "' -f rawvideo -pix_fmt bgra -s 640x360 -r 25 -i '"
                                 + dir + "/source.rgb' -lavfi \"[0:v]format=yuv420p[a];[1:v]format=yuv420p[b];[a][b]psnr\" "
                                 "-f null - 2>&1 | grep -o 'average:[0-9.inf]*'");
    ASSERT_FALSE(psnr.empty());
    const double average = psnr.find("inf") != std::string::npos ? 99 : std::atof(psnr.c_str() + 8);
    EXPECT_GT(average, 35.0) << psnr;

    // The sound: 1 kHz, as long as the input within one AAC frame once the encoder's priming frame
    // (1024 samples, which the file carries without an edit list) is taken off.
    Shell("ffmpeg -nostdin -v error -y -i '" + out + "' -map 0:a -f s16le -acodec pcm_s16le -ac 1 '" + dir + "/sound.raw'");
    const std::vector<BYTE> raw = ReadAll(dir + "/sound.raw");
    const size_t samples = raw.size() / 2;
    EXPECT_LE(std::labs(long(samples) - 1024 - kAudioFrames), 1024L) << samples;
    const int16_t* pcm = reinterpret_cast<const int16_t*>(raw.data());
    int crossings = 0;
    for (size_t i = 4096; i < std::min<size_t>(samples, 4096 + 44100); ++i)
        crossings += pcm[i - 1] < 0 && pcm[i] >= 0;
    EXPECT_NEAR(1000, crossings, 5);
    if (!HasFailure())
        std::filesystem::remove_all(dir);
}
