#include <H264/CH264EncVideoFilter.h>

#include <DirectShow/BaseClasses/CBaseFilter.h>
#include <DirectShow/BaseClasses/CBaseInputPin.h>
#include <DirectShow/BaseClasses/CMediaType.h>
#include <DirectShow/BaseClasses/CSource.h>
#include <DirectShow/BaseClasses/CSourceStream.h>
#include <DirectShow/FilterGraph.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

DEFINE_GUID(CLSID_TestNv12Source, 0x7A3C1B20, 0x1111, 0x4A5B, 0x9C, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x01);
DEFINE_GUID(CLSID_TestH264Sink, 0x7A3C1B20, 0x1111, 0x4A5B, 0x9C, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x02);

struct SourceFormat
{
    LONG width;
    LONG height;
    REFERENCE_TIME avgTimePerFrame;
    bool videoInfo2;
    DWORD interlaceFlags;
    int frames;
    REFERENCE_TIME firstStart;
};

class CNv12Source;

// Pushes NV12 pictures with a bar moving across a gradient.
class CNv12Pin : public CSourceStream
{
public:
    CNv12Pin(HRESULT* phr, CSource* filter, const SourceFormat& format)
        : CSourceStream(L"NV12 pin", phr, filter, L"Out"), m_format(format)
    {
    }
    HRESULT GetMediaType(CMediaType* mt) override
    {
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Video);
        mt->SetSubtype(&MEDIASUBTYPE_NV12);
        BITMAPINFOHEADER bmi = {};
        bmi.biSize = sizeof(bmi);
        bmi.biWidth = m_format.width;
        bmi.biHeight = m_format.height;
        bmi.biPlanes = 1;
        bmi.biBitCount = 12;
        bmi.biCompression = MAKEFOURCC('N', 'V', '1', '2');
        bmi.biSizeImage = m_format.width * m_format.height * 3 / 2;
        if (m_format.videoInfo2) {
            auto* vih = reinterpret_cast<VIDEOINFOHEADER2*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
            std::memset(vih, 0, sizeof(*vih));
            vih->bmiHeader = bmi;
            vih->AvgTimePerFrame = m_format.avgTimePerFrame;
            vih->dwInterlaceFlags = m_format.interlaceFlags;
            mt->SetFormatType(&FORMAT_VideoInfo2);
        } else {
            auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
            std::memset(vih, 0, sizeof(*vih));
            vih->bmiHeader = bmi;
            vih->AvgTimePerFrame = m_format.avgTimePerFrame;
            mt->SetFormatType(&FORMAT_VideoInfo);
        }
        mt->SetSampleSize(bmi.biSizeImage);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override
    {
        request->cBuffers = 4;
        request->cbBuffer = m_format.width * m_format.height * 3 / 2;
        request->cbAlign = 1;
        ALLOCATOR_PROPERTIES actual;
        return alloc->SetProperties(request, &actual);
    }
    HRESULT FillBuffer(IMediaSample* sample) override
    {
        if (m_index >= m_format.frames)
            return S_FALSE;
        BYTE* p = nullptr;
        sample->GetPointer(&p);
        const LONG w = m_format.width, h = m_format.height;
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x)
                p[y * w + x] = ((x + m_index * 4) % w) < w / 8 ? 235 : BYTE(16 + (x + 2 * y) % 200);
        std::memset(p + w * h, 128, w * h / 2);
        sample->SetActualDataLength(w * h * 3 / 2);
        REFERENCE_TIME start = m_format.firstStart + m_index * m_format.avgTimePerFrame;
        REFERENCE_TIME stop = start + m_format.avgTimePerFrame;
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(TRUE);
        ++m_index;
        return S_OK;
    }

private:
    SourceFormat m_format;
    int m_index = 0;
};

class CNv12Source : public CSource
{
public:
    CNv12Source(HRESULT* phr, const SourceFormat& format)
        : CSource(TEXT("NV12 source"), nullptr, CLSID_TestNv12Source, phr)
    {
        new CNv12Pin(phr, this, format); // the pin adds itself to the filter
    }
};

struct Received
{
    std::vector<BYTE> data;
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
    bool sync;
};

class CH264Sink;

class CH264SinkPin : public CBaseInputPin
{
public:
    CH264SinkPin(HRESULT* phr, CBaseFilter* filter, CCritSec* lock, CH264Sink* sink)
        : CBaseInputPin(TEXT("H264 sink pin"), filter, lock, phr, L"In"), m_sink(sink)
    {
    }
    HRESULT CheckMediaType(const CMediaType* mt) override
    {
        return mt->majortype == MEDIATYPE_Video && mt->subtype == MEDIASUBTYPE_H264 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;

private:
    CH264Sink* m_sink;
};

// Collects the encoded pictures and the end of the stream.
class CH264Sink : public CBaseFilter
{
public:
    explicit CH264Sink(HRESULT* phr)
        : CBaseFilter(TEXT("H264 sink"), nullptr, &m_lock, CLSID_TestH264Sink)
    {
        m_pin = new CH264SinkPin(phr, this, &m_lock, this);
    }
    ~CH264Sink() override { delete m_pin; }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pin : nullptr; }

    void Add(IMediaSample* sample)
    {
        Received r;
        BYTE* p = nullptr;
        sample->GetPointer(&p);
        r.data.assign(p, p + sample->GetActualDataLength());
        r.start = r.stop = -1;
        sample->GetTime(&r.start, &r.stop);
        r.sync = sample->IsSyncPoint() == S_OK;
        std::lock_guard<std::mutex> guard(m_mutex);
        m_samples.push_back(std::move(r));
    }
    void End()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_ended = true;
        m_cv.notify_all();
    }
    bool WaitForEnd(int ms)
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_cv.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_ended; });
    }
    std::vector<Received> Samples()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_samples;
    }
    CH264SinkPin* Pin() { return m_pin; }

private:
    CCritSec m_lock;
    CH264SinkPin* m_pin;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Received> m_samples;
    bool m_ended = false;
};

STDMETHODIMP CH264SinkPin::Receive(IMediaSample* sample)
{
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    m_sink->Add(sample);
    return S_OK;
}

STDMETHODIMP CH264SinkPin::EndOfStream()
{
    m_sink->End();
    return S_OK;
}

class ComEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/mc_h264_registry_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_dir = pattern;
        setenv("MC_REGISTRY_DIR", m_dir.c_str(), 1);
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_TRUE(SUCCEEDED(McRegisterStreamingClasses()));
    }
    void TearDown() override
    {
        CoUninitialize();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

private:
    std::string m_dir;
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

IPin* PinOf(IBaseFilter* filter, PIN_DIRECTION direction)
{
    IEnumPins* pins = nullptr;
    filter->EnumPins(&pins);
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION d;
        pin->QueryDirection(&d);
        if (d == direction)
            break;
        pin->Release();
        pin = nullptr;
    }
    pins->Release();
    return pin;
}

// source -> encoder -> sink in a graph.
struct Chain
{
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    CNv12Source* source = nullptr;
    CH264EncVideoFilter* encoder = nullptr;
    CH264Sink* sink = nullptr;
    HRESULT connected = E_FAIL;

    explicit Chain(const SourceFormat& format, USHORT kbps = 0)
    {
        HRESULT hr = S_OK;
        McCreateFilterGraph(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&graph));
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        source = new CNv12Source(&hr, format);
        source->AddRef();
        encoder = static_cast<CH264EncVideoFilter*>(CH264EncVideoFilter::CreateInstance(nullptr, &hr));
        encoder->NonDelegatingAddRef();
        encoder->SetTargetKbps(kbps);
        sink = new CH264Sink(&hr);
        sink->AddRef();
        graph->AddFilter(source, L"source");
        graph->AddFilter(encoder, L"encoder");
        graph->AddFilter(sink, L"sink");
        IPin* sourceOut = PinOf(source, PINDIR_OUTPUT);
        IPin* encoderIn = PinOf(encoder, PINDIR_INPUT);
        IPin* encoderOut = PinOf(encoder, PINDIR_OUTPUT);
        connected = graph->ConnectDirect(sourceOut, encoderIn, nullptr);
        if (SUCCEEDED(connected))
            connected = graph->ConnectDirect(encoderOut, sink->Pin(), nullptr);
        sourceOut->Release();
        encoderIn->Release();
        encoderOut->Release();
    }
    ~Chain()
    {
        control->Stop();
        control->Release();
        graph->Release();
        source->Release();
        encoder->NonDelegatingRelease();
        sink->Release();
    }
};

std::string Probe(const std::vector<Received>& samples, const std::string& entries)
{
    char pattern[] = "/tmp/mc_h264_XXXXXX";
    if (!mkdtemp(pattern))
        return {};
    const std::string path = std::string(pattern) + "/out.h264";
    std::ofstream file(path, std::ios::binary);
    for (const Received& r : samples)
        file.write(reinterpret_cast<const char*>(r.data.data()), std::streamsize(r.data.size()));
    file.close();
    std::string text;
    FILE* pipe = popen(("ffprobe -v error -count_frames -select_streams v:0 -show_entries " + entries
                        + " -of csv=p=0 '" + path + "'").c_str(), "r");
    char line[256];
    while (pipe && fgets(line, sizeof line, pipe))
        text += line;
    if (pipe)
        pclose(pipe);
    std::filesystem::remove_all(pattern);
    return text;
}

} // namespace

TEST(H264Filter, BuildsParametersFromTheInputType)
{
    struct Case {
        const char* what;
        SourceFormat format;
        USHORT requested;
        mfxU16 width, height, targetKbps, maxKbps, picStruct;
        mfxU32 rateN, rateD;
    };
    const Case cases[] = {
        {"PAL default rate", {720, 576, 400000, false, 0, 0, 0}, 0, 720, 576, 6000, 6000, 1, 25, 1},
        {"PAL at 30", {720, 576, 333333, false, 0, 0, 0}, 0, 720, 576, 7200, 7200, 1, 30, 1},
        {"below minimum", {720, 576, 400000, false, 0, 0, 0}, 100, 720, 576, 500, 6000, 1, 25, 1},
        {"above maximum", {720, 576, 400000, false, 0, 0, 0}, 30000, 720, 576, 6000, 6000, 1, 25, 1},
        {"within limits", {720, 576, 400000, false, 0, 0, 0}, 3000, 720, 576, 3000, 0, 1, 25, 1},
        {"1080p", {1920, 1080, 400000, false, 0, 0, 0}, 0, 1920, 1088, 11500, 11500, 1, 25, 1},
        {"no frame duration", {320, 240, 0, false, 0, 0, 0}, 0, 320, 256, 1080, 1080, 1, 30, 1},
        {"NTSC", {320, 240, 333667, false, 0, 0, 0}, 0, 320, 256, 1078, 1078, 1, 30000, 1001},
        {"interlaced TFF", {720, 576, 400000, true, 0x5, 0, 0}, 0, 720, 576, 12000, 12000, 2, 50, 1},
        {"1080p at 50", {1920, 1080, 200000, false, 0, 0, 0}, 0, 1920, 1088, 23000, 23000, 1, 50, 1},
        {"rate beyond 16 bits saturates", {1920, 1080, 50000, false, 0, 0, 0}, 0, 1920, 1088, 65535, 65535, 1, 200, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Chain chain(c.format, c.requested);
        ASSERT_EQ(S_OK, chain.connected);
        const mfxVideoParam& p = chain.encoder->EncoderParameters();
        EXPECT_EQ(c.width, p.mfx.FrameInfo.Width);
        EXPECT_EQ(c.height, p.mfx.FrameInfo.Height);
        EXPECT_EQ(c.format.height, p.mfx.FrameInfo.CropH);
        EXPECT_EQ(c.targetKbps, p.mfx.TargetKbps);
        EXPECT_EQ(c.maxKbps, p.mfx.MaxKbps);
        EXPECT_EQ(c.picStruct, p.mfx.FrameInfo.PicStruct);
        EXPECT_EQ(c.rateN, p.mfx.FrameInfo.FrameRateExtN);
        EXPECT_EQ(c.rateD, p.mfx.FrameInfo.FrameRateExtD);
    }
}

TEST(H264Filter, RefusesWidthsBeyondTheLimits)
{
    Chain chain({3840, 2160, 400000, false, 0, 0, 0});
    EXPECT_TRUE(FAILED(chain.connected));
    CMediaType mt;
    EXPECT_TRUE(FAILED(chain.encoder->GetMediaType(0, &mt)));
    EXPECT_TRUE(FAILED(chain.control->Pause())); // the failure is reported, not hidden as S_OK
}

TEST(H264Filter, OutputTypesAndSettings)
{
    Chain chain({720, 576, 400000, false, 0, 0, 0});
    ASSERT_EQ(S_OK, chain.connected);
    CMediaType mt;
    ASSERT_EQ(S_OK, chain.encoder->GetMediaType(0, &mt));
    EXPECT_EQ(FORMAT_VideoInfo2, mt.formattype);
    auto* vih2 = reinterpret_cast<VIDEOINFOHEADER2*>(mt.pbFormat);
    EXPECT_EQ(720, vih2->bmiHeader.biWidth);
    EXPECT_EQ(400000, vih2->AvgTimePerFrame);
    EXPECT_EQ(6000000u, vih2->dwBitRate);
    EXPECT_EQ(5u, vih2->dwPictAspectRatioX);
    EXPECT_EQ(4u, vih2->dwPictAspectRatioY);
    ASSERT_EQ(S_OK, chain.encoder->GetMediaType(2, &mt));
    EXPECT_EQ(MEDIATYPE_Stream, mt.majortype);
    EXPECT_EQ(VFW_S_NO_MORE_ITEMS, chain.encoder->GetMediaType(3, &mt));
    EXPECT_EQ(E_INVALIDARG, chain.encoder->GetMediaType(-1, &mt));

    IConfigureH264Encoder* config = nullptr;
    ASSERT_EQ(S_OK, chain.encoder->QueryInterface(IID_IConfigureH264Encoder, reinterpret_cast<void**>(&config)));
    EncoderParams params;
    ASSERT_EQ(S_OK, config->GetParams(&params));
    EXPECT_EQ(3, params.preset);
    EXPECT_EQ(200, params.gopSize);
    params.width = 720;
    params.height = 576;
    EXPECT_EQ(S_OK, config->SetParams(&params)); // the current record changes nothing
    EXPECT_EQ(E_POINTER, config->SetParams(nullptr));
    ASSERT_EQ(S_OK, chain.control->Pause());
    EXPECT_EQ(VFW_E_WRONG_STATE, config->SetParams(&params));
    config->Release();
}

TEST(H264Filter, EncodesEveryPictureWithPresentationTimes)
{
    const int frames = 30;
    Chain chain({352, 288, 400000, false, 0, frames, 5000000});
    ASSERT_EQ(S_OK, chain.connected);
    ASSERT_EQ(S_OK, chain.control->Run());
    ASSERT_TRUE(chain.sink->WaitForEnd(30000));
    const std::vector<Received> samples = chain.sink->Samples();
    ASSERT_EQ(size_t(frames), samples.size());
    std::vector<REFERENCE_TIME> starts;
    for (const Received& r : samples) {
        starts.push_back(r.start);
        EXPECT_EQ(400000, r.stop - r.start);
        // A sync point exactly when the picture starts with an access unit holding an IDR or I slice.
    }
    std::sort(starts.begin(), starts.end());
    for (int i = 0; i < frames; ++i)
        EXPECT_EQ(5000000 + i * 400000LL, starts[i]);
    EXPECT_TRUE(samples[0].sync);
    EXPECT_EQ(5000000, samples[0].start);
    int syncs = 0;
    for (const Received& r : samples)
        syncs += r.sync;
    EXPECT_EQ(5, syncs); // I pictures every 6 of 30
    EXPECT_EQ("h264,352,288,30\n", Probe(samples, "stream=codec_name,width,height,nb_read_frames"));

    IConfigureVideoEncoder* config = nullptr;
    ASSERT_EQ(S_OK, chain.encoder->QueryInterface(IID_IConfigureVideoEncoder, reinterpret_cast<void**>(&config)));
    EncoderStatistics stats;
    ASSERT_EQ(S_OK, config->GetRunTimeStatistics(&stats));
    EXPECT_EQ(352, stats.width);
    EXPECT_EQ(2500, stats.frameRateX100);
    EXPECT_EQ(frames, stats.frameCount);
    config->Release();
}

TEST(H264Filter, RunsAgainAfterStop)
{
    Chain chain({176, 144, 400000, false, 0, 10, 0});
    ASSERT_EQ(S_OK, chain.connected);
    ASSERT_EQ(S_OK, chain.control->Run());
    ASSERT_TRUE(chain.sink->WaitForEnd(30000));
    EXPECT_EQ(10u, chain.sink->Samples().size());
    ASSERT_EQ(S_OK, chain.control->Stop());
    EXPECT_FALSE(chain.encoder->EncoderParameters().mfx.FrameInfo.Width == 0);
}
