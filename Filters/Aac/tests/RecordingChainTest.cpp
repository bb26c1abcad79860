// The recording chain as the program builds it: the Direct3D video source (external sync) with a
// filler drawing a moving pattern, the colour-space converter, the H.264 encoder (B-frames), the MP4
// multiplexer and the File Writer; the audio source with a 1 kHz stereo sine through the AAC
// encoder into the same file. Ten seconds, stopped as the program does (a plain Stop) or after the
// end of the streams. ffprobe and ffmpeg check the file; nothing may be printed on stderr.
#include <Aac/CACCEncoderFilter.h>
#include <ColorSpace/CBrixColorSpace.h>
#include <DirectShow/EvCode.h>
#include <H264/CH264EncVideoFilter.h>
#include <Mp4/Mpeg4Mux.h>
#include <Sources/CBrixAudioSource.h>
#include <Sources/CBrixD3DVideoSource.h>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/GraphFixture.h"

namespace {

const LONG kWidth = 1280;
const LONG kHeight = 720;
const int kFrames = 250; // ten seconds at 25 frames a second
// Tied to kFrames: 250 pictures at 25 a second last as long as the sine, so changing one constant
// without the other puts the streams out of step.
const int kSeconds = 10;

// Works during static initialisation, before any test runs: it makes a private directory, names it
// in MC_REGISTRY_DIR and runs the registration program in a child process. The result is kept in
// registered, which the test asserts before it builds a graph.
struct Registry
{
    std::string dir;
    bool registered = false;
    Registry()
    {
        char pattern[] = "/tmp/mc_chain_registry_XXXXXX";
        // On failure dir stays empty and registered stays false, so the destructor has nothing to
        // remove.
        if (!mkdtemp(pattern))
            return;
        dir = pattern;
        // Set before the fork, so that the child inherits the variable and this process keeps it
        // for the tests.
        setenv("MC_REGISTRY_DIR", dir.c_str(), 1);
        pid_t pid = fork();
        if (pid == 0) {
            execl(MC_REGSVR, "mcregsvr", "/s", MC_SYSFILTERS_LIBRARY, static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit skips the static destructors, and 127 makes the
            // parent see a failed registration.
            _exit(127);
        }
        int status = 0;
        // True only for a child that was started, waited for, ended normally and returned 0; a
        // failed fork (-1) stops at the first condition.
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
    // The bar is 160 pixels wide and moves 8 pixels to the left with each picture, wrapping at the
    // edge. Picture 0 has it at x 0 to 159; picture 1 at x 0 to 151 and 1272 to 1279.
    const bool bar = ((x + frame * 8) % kWidth) < kWidth / 8;
    bgra[0] = bar ? 240 : BYTE((x * 255) / kWidth);
    bgra[1] = bar ? 240 : BYTE((y * 255) / kHeight);
    bgra[2] = bar ? 240 : BYTE(128 + ((x + y) % 64));
    bgra[3] = 255;
}

// Draws pictures on request and tells the waiting test when the supply has run out. It lives on
// the test's stack, so Release only counts and never deletes; the object has to outlive the graph
// that uses it.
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
        // Pictures 0 to 249 are drawn, so the 251st request is the first to land here. It sets the
        // flag under the mutex and wakes the test; further requests do the same again.
        if (m_frame >= kFrames) {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_asked = true;
            m_done.notify_all();
            return S_FALSE;
        }
        D3DLOCKED_RECT locked = {};
        // A failed lock returns without advancing m_frame, so the next call draws the same picture
        // number and the sequence keeps no gap against the reference pictures written later.
        const HRESULT hr = surface->LockRect(&locked, nullptr, 0);
        if (FAILED(hr))
            return hr;
        for (LONG y = 0; y < kHeight; ++y) {
            // Rows are found through Pitch, since a locked surface may have rows longer than width
            // times 4 bytes.
            BYTE* row = static_cast<BYTE*>(locked.pBits) + y * locked.Pitch;
            for (LONG x = 0; x < kWidth; ++x)
                Pixel(m_frame, x, y, row + 4 * x);
        }
        surface->UnlockRect();
        ++m_frame;
        return S_OK;
    }
    // True once the last picture has gone downstream (the source asks for one more).
    bool WaitUntilDelivered(int ms)
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        // The predicate covers a signal given before the wait starts; false means the time ran
        // out.
        return m_done.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_asked; });
    }

private:
    std::atomic<ULONG> m_refs{1};
    // Number of the next picture to draw, used by FillSurface alone. m_asked, which the test
    // thread reads too, is guarded by m_mutex.
    int m_frame = 0;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_asked = false;
};

// Supplies the sine in pieces and signals when it is asked for more than the whole length. Like
// the filler, it is a stack object whose reference count never deletes it.
class SineProvider : public IDataProvider
{
public:
    explicit SineProvider(LONG rate) : m_rate(rate), m_total(rate * kSeconds) {}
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
        if (m_written >= m_total) {
            // Asked again: the source has delivered the last buffer on its streaming thread.
            m_asked = true;
            m_done.notify_all();
            return E_FAIL;
        }
        // Counts stereo frames of 4 bytes and takes the least of the buffer's room, 100 ms and
        // what is left. At 48000 Hz that is at most 4800 frames, or 19200 bytes, per call, and the
        // total stops at exactly 480000.
        const LONG frames = std::min<LONG>({*size / 4, m_rate / 10, m_total - m_written});
        int16_t* pcm = reinterpret_cast<int16_t*>(*buffer);
        for (LONG i = 0; i < frames; ++i) {
            // The phase comes from the absolute position m_written + i, so the tone runs on
            // without a jump from one buffer to the next.
            const int16_t v = int16_t(12000 * std::sin(2 * M_PI * 1000.0 * double(m_written + i) / m_rate));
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
    const LONG m_rate;
    const LONG m_total;
    std::mutex m_mutex;
    std::condition_variable m_done;
    LONG m_written = 0;
    bool m_asked = false;
};

// Redirects stderr into a file while it lives; Text() gives what was printed.
class StderrCapture
{
public:
    // Works on descriptor 2 itself, so output that bypasses the C stream is caught as well. The
    // flush first sends earlier buffered text to the old target.
    explicit StderrCapture(const std::string& path) : m_path(path)
    {
        std::fflush(stderr);
        m_saved = dup(2);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrCapture() { Restore(); }
    void Restore()
    {
        // m_saved is -1 once restored, which lets Text() and the destructor both call this.
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }
    std::string Text()
    {
        // Reading ends the capture: the flush inside Restore puts the last output into the file
        // before it is opened.
        Restore();
        std::ifstream file(m_path);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

private:
    std::string m_path;
    int m_saved = -1;
};

// Returns standard output only and drops the exit status, so a command that fails before printing
// shows up as empty text. Lines longer than the buffer arrive in pieces and are joined again by
// the append.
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

// Drops empty lines, so the size of the result counts real output records and is 0 when a command
// printed nothing.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

struct ChainCase
{
    LONG rate;
    bool endOfStream; // the streams end before the stop; otherwise a plain Stop after the last frames
};

class RecordingChain : public ::testing::TestWithParam<ChainCase>
{
};

TEST_P(RecordingChain, TenSecondsInStepAndWhole)
{
    const ChainCase c = GetParam();
    ASSERT_TRUE(g_registry.registered);
    char pattern[] = "/tmp/mc_chain_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string dir = pattern;
    const std::string out = dir + "/chain.mp4";
    const LONG audioFrames = c.rate * kSeconds;
    // The filler, the provider and the capture are declared outside the graph's block: the first
    // two outlive the graph, and messages printed while it is torn down are still captured.
    Filler filler;
    SineProvider provider(c.rate);
    StderrCapture stderrCapture(dir + "/stderr.txt");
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
            // The test holds its own reference to each filter, given back after Stop, so the raw
            // pointers stay usable during the run.
            filters[i]->AddRef();
            ASSERT_EQ(S_OK, graph.Add(filters[i], names[i]));
        }
        ASSERT_EQ(S_OK, graph.Add(writer, L"writer"));
        IFileSinkFilter* sink = nullptr;
        writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink));
        const std::wstring name(out.begin(), out.end());
        ASSERT_EQ(S_OK, sink->SetFileName(name.c_str(), nullptr));
        sink->Release();

        // Media types are agreed when pins connect, so size, rate and format are set on both
        // sources first.
        ASSERT_EQ(S_OK, video->SetPixelFormat(4)); // RGB32
        ASSERT_EQ(S_OK, video->SetSize(kWidth, kHeight));
        // In units of 100 ns: 400000 is 40 ms, which gives 25 pictures a second.
        ASSERT_EQ(S_OK, video->SetAvgTimePerFrame(400000));
        ASSERT_EQ(S_OK, video->SetExternalSync(TRUE));
        ASSERT_EQ(S_OK, video->SetSurfaceFiller(&filler));
        // 16-bit stereo PCM: 4 bytes a frame, the same block size that GetAudioData divides by.
        WAVEFORMATEX wfx = {1, 2, DWORD(c.rate), DWORD(c.rate * 4), 4, 16, 0};
        ASSERT_EQ(S_OK, audio->SetFormat(&wfx));
        ASSERT_EQ(S_OK, audio->SetExternalSync(TRUE));
        ASSERT_EQ(S_OK, audio->SetDataProvider(&provider));

        ASSERT_EQ(S_OK, graph.Connect(filtertest::PinOf(video, 0), filtertest::PinOf(converter, 0)));
        ASSERT_EQ(S_OK, graph.Connect(filtertest::PinOf(converter, 1), filtertest::PinOf(h264, 0)));
        ASSERT_EQ(S_OK, graph.Connect(filtertest::PinOf(h264, 1), mux->GetPin(0)));
        ASSERT_EQ(S_OK, graph.Connect(filtertest::PinOf(audio, 0), filtertest::PinOf(aac, 0)));
        ASSERT_EQ(S_OK, graph.Connect(filtertest::PinOf(aac, 1), mux->GetPin(1)));
        ASSERT_EQ(S_OK, graph.Connect(mux->Output(), filtertest::PinOf(writer, 0)));
        // The encoder's own GOP: an I picture every 6, an IDR picture every 24, five B-pictures
        // between references.
        h264->SetTargetKbps(3000);

        ASSERT_EQ(S_OK, graph.Control()->Run());
        // A finished wait only shows that the source has handed over its last picture; the encoder
        // may still hold some for reordering. With a plain Stop these have to reach the file
        // during Stop, which the count of 250 below checks.
        ASSERT_TRUE(filler.WaitUntilDelivered(120000));
        ASSERT_TRUE(provider.WaitUntilDelivered(120000));
        if (c.endOfStream) {
            // The audio source does not end its stream by itself: the encoder is told here.
            EXPECT_EQ(S_OK, filtertest::PinOf(aac, 0)->EndOfStream());
            EXPECT_TRUE(graph.WaitForEvent(EC_COMPLETE, 60000));
        }
        EXPECT_EQ(S_OK, graph.Control()->Stop());
        for (IBaseFilter* f : filters)
            f->Release();
        writer->Release();
    }
    EXPECT_EQ("", stderrCapture.Text());

    // Both streams ten seconds, the audio within one AAC frame.
    const std::vector<std::string> video = Lines(Shell(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,width,height,r_frame_rate,nb_read_frames,start_time,duration -of csv=p=0 '" + out + "'"));
    ASSERT_EQ(1u, video.size());
    // The fields come in ffprobe's own order, not the requested one: the counted frames stand
    // last, after the duration.
    EXPECT_EQ("h264,1280,720,25/1,0.000000,10.000000,250", video[0]);
    const std::vector<std::string> sound = Lines(Shell(
        "ffprobe -v error -select_streams a:0 -show_entries "
        "stream=codec_name,profile,sample_rate,channels,start_time,duration -of csv=p=0 '" + out + "'"));
    ASSERT_EQ(1u, sound.size());
    const std::string expected = "aac,LC," + std::to_string(c.rate) + ",2,0.000000,";
    // Compares only the part before the duration, which is then parsed from the rest of the line
    // with a tolerance of 1024 samples, about 21.3 ms at 48000 Hz.
    ASSERT_EQ(expected, sound[0].substr(0, expected.size())) << sound[0];
    const double audioDuration = std::atof(sound[0].c_str() + expected.size());
    EXPECT_NEAR(10.0, audioDuration, 1024.0 / c.rate) << sound[0];

    // The sync samples are exactly the pictures a decoder starts from (here the IDR pictures): the
    // packets' key flags come from stss, the frames' from the pictures themselves.
    std::set<std::string> keyPackets, keyFrames;
    int intraPictures = 0;
    // key=value fields: "key_frame=1|pts=0|pict_type=I".
    auto field = [](const std::string& line, const std::string& key) {
        // The added leading bar lets the first field match like the others and prevents a match
        // inside a longer key. It also shifts positions by one, so "at" is where the key starts in
        // the line itself. For pts in the example above, at is 12 and from is 16, the position of
        // the 0.
        const size_t at = ("|" + line).find("|" + key + "=");
        if (at == std::string::npos)
            return std::string();
        const size_t from = at + key.size() + 1;
        // For the last field find gives npos, and the huge length is cut by substr at the end of
        // the line.
        return line.substr(from, line.find('|', from) - from);
    };
    for (const std::string& line : Lines(Shell("ffprobe -v error -select_streams v:0 -show_entries packet=pts,flags "
                                               "-of compact=p=0 '" + out + "'")))
        if (field(line, "flags").find('K') != std::string::npos)
            keyPackets.insert(field(line, "pts"));
    for (const std::string& line : Lines(Shell("ffprobe -v error -select_streams v:0 -show_entries "
                                               "frame=pts,key_frame,pict_type -of compact=p=0 '" + out + "'"))) {
        if (field(line, "key_frame") == "1")
            keyFrames.insert(field(line, "pts"));
        intraPictures += field(line, "pict_type") == "I";
    }
    EXPECT_EQ(11u, keyPackets.size());
    // Compares the times as well as the number, so the right count of flags on the wrong pictures
    // still fails.
    EXPECT_EQ(keyFrames, keyPackets);
    EXPECT_EQ(42, intraPictures);

    // Picture quality against the source pictures, upright on both sides.
    {
        // The inner block closes the stream, so the whole file is written before ffmpeg reads it.
        // One picture is in memory at a time; the file takes about 922 MB.
        std::ofstream rgb(dir + "/source.rgb", std::ios::binary);
        std::vector<BYTE> frame(size_t(kWidth * kHeight * 4));
        for (int f = 0; f < kFrames; ++f) {
            for (LONG y = 0; y < kHeight; ++y)
                for (LONG x = 0; x < kWidth; ++x)
                    Pixel(f, x, y, &frame[size_t((y * kWidth + x) * 4)]);
            rgb.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
        }
    }
    // The psnr filter reports its average in the log at info level, hence the verbosity and the
    // redirection of stderr into grep.
    const std::string psnr = Shell("ffmpeg -nostdin -v info -i '" + out + "' -f rawvideo -pix_fmt bgra -s "
                                 + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -r 25 -i '" + dir
                                 + "/source.rgb' -lavfi \"[0:v]format=yuv420p[a];[1:v]format=yuv420p[b];[a][b]psnr\" "
                                 "-f null - 2>&1 | grep -o 'average:[0-9.inf]*'");
    ASSERT_FALSE(psnr.empty());
    // Identical pictures give "inf", counted here as 99; otherwise the number starts after the 8
    // characters of "average:".
    const double average = psnr.find("inf") != std::string::npos ? 99 : std::atof(psnr.c_str() + 8);
    EXPECT_GT(average, 35.0) << psnr;

    // The sound as a player gives it (the edit list applied): the tone from time 0 to the end.
    Shell("ffmpeg -nostdin -v error -y -i '" + out + "' -map 0:a -f s16le -acodec pcm_s16le -ac 1 '" + dir + "/sound.raw'");
    const std::vector<BYTE> raw = ReadAll(dir + "/sound.raw");
    // Mono with 2 bytes a sample. Both source channels carry the same tone, so one channel is
    // enough to judge it.
    const size_t samples = raw.size() / 2;
    EXPECT_LE(std::labs(long(samples) - audioFrames), 1024L) << samples;
    const int16_t* pcm = reinterpret_cast<const int16_t*>(raw.data());
    size_t first = 0;
    // Skips leading silence. At 48000 Hz the source already reaches 1566 at sample 1, so 1 ms, a
    // full period of the tone, leaves room for coding error but not for encoder delay.
    while (first < samples && std::abs(pcm[first]) < 1000)
        ++first;
    EXPECT_LE(double(first) / c.rate, 0.001) << first;
    // Stops the test here if the sound is short, because the loop below indexes up to audioFrames.
    ASSERT_GE(samples, size_t(audioFrames));
    double energy = 0;
    const size_t tail = size_t(c.rate / 100); // the last 10 ms of the input
    for (size_t i = size_t(audioFrames) - tail; i < size_t(audioFrames); ++i)
        energy += double(pcm[i]) * pcm[i];
    // A sine of amplitude 12000 has an RMS of about 8485; a tail that is partly silent or faded
    // falls below the limit.
    EXPECT_GT(std::sqrt(energy / tail), 6000.0) << "the tone lasts to the end";
    int crossings = 0;
    // Counts rising zero crossings over the first second, one for each period, so a wrong pitch or
    // playing speed shows as a count away from 1000.
    for (size_t i = 1; i < size_t(c.rate); ++i)
        crossings += pcm[i - 1] < 0 && pcm[i] >= 0;
    EXPECT_NEAR(1000, crossings, 5);
    // After a failed check the directory stays, with the movie and the raw files for examination.
    if (!HasFailure())
        std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Stops, RecordingChain,
                         ::testing::Values(ChainCase{44100, false}, ChainCase{48000, false}, ChainCase{48000, true}),
                         [](const ::testing::TestParamInfo<ChainCase>& info) {
                             // Gives names such as 48000EndOfStream; gtest accepts only unique
                             // names without spaces or punctuation.
                             return std::to_string(info.param.rate) + (info.param.endOfStream ? "EndOfStream" : "PlainStop");
                         });
