/*
 * Runs the encoder filter in a filter graph between a PCM source and a recording sink, then checks
 * the types, frame times and decoded sound. Chain builds and connects the three filters; the
 * source's thread pushes the pieces listed in a PcmPlan, and the sink copies what arrives and
 * wakes the test at the end of the stream. Decode turns the recorded frames back into PCM with the
 * ffmpeg command, which has to be on the path. ComEnvironment prepares COM and a temporary
 * registry folder before the first test.
 */
#include <Aac/CACCEncoderFilter.h>

#include <DirectShow/BaseClasses/CBaseFilter.h>
#include <DirectShow/BaseClasses/CBaseInputPin.h>
#include <DirectShow/BaseClasses/CMediaType.h>
#include <DirectShow/BaseClasses/CSource.h>
#include <DirectShow/BaseClasses/CSourceStream.h>
#include <DirectShow/FilterGraph.h>

#include <gtest/gtest.h>

#include "support/StreamEnd.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

DEFINE_GUID(CLSID_TestPcmSource, 0x7A3C1B20, 0x2222, 0x4A5B, 0x9C, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x01);
DEFINE_GUID(CLSID_TestAacSink, 0x7A3C1B20, 0x2222, 0x4A5B, 0x9C, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x02);

// What the source sends. firstStart is in units of 100 ns and matters only when timed is set.
struct PcmPlan
{
    WORD bits;
    std::vector<LONG> chunkFrames; // sample frames per input sample, in order
    REFERENCE_TIME firstStart;
    bool timed;
    bool holdEnd = false; // after the last piece, wait for the stop instead of ending the stream
};

// Pushes a 1 kHz stereo sine at 44.1 kHz in the planned sample sizes.
class CPcmPin : public CSourceStream
{
public:
    CPcmPin(HRESULT* phr, CSource* filter, const PcmPlan& plan)
        : CSourceStream(L"PCM pin", phr, filter, L"Out"), m_plan(plan)
    {
    }
    HRESULT GetMediaType(CMediaType* mt) override
    {
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Audio);
        mt->SetSubtype(&MEDIASUBTYPE_PCM);
        WAVEFORMATEX wfx = {};
        wfx.wFormatTag = 1;
        wfx.nChannels = 2;
        wfx.nSamplesPerSec = 44100;
        wfx.wBitsPerSample = m_plan.bits;
        // For 16 bits this is 2 * 16 / 8 = 4 bytes, hence 176400 bytes per second, the rate from
        // which the encoder filter sizes its PCM buffer.
        wfx.nBlockAlign = WORD(2 * m_plan.bits / 8);
        wfx.nAvgBytesPerSec = 44100 * wfx.nBlockAlign;
        mt->SetFormatType(&FORMAT_WaveFormatEx);
        mt->SetFormat(reinterpret_cast<BYTE*>(&wfx), sizeof(wfx));
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override
    {
        LONG largest = 0;
        for (LONG frames : m_plan.chunkFrames)
            largest = std::max(largest, frames);
        request->cBuffers = 2;
        // FillBuffer puts a whole piece into one sample, at 4 bytes per 16-bit stereo sample
        // frame, so the largest piece sets the size.
        request->cbBuffer = largest * 4;
        request->cbAlign = 1;
        ALLOCATOR_PROPERTIES actual;
        return alloc->SetProperties(request, &actual);
    }
    HRESULT FillBuffer(IMediaSample* sample) override
    {
        // The streaming thread asks for another sample only after delivering the last one, so
        // running out here means that every piece has been through the encoder's Receive.
        if (m_index >= m_plan.chunkFrames.size()) {
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                m_exhausted = true;
                m_cv.notify_all();
            }
            // The request event is signalled when the thread gets a command such as the one to
            // stop, which ends the hold early. The S_FALSE below makes the base class send the end
            // of the stream.
            if (m_plan.holdEnd)
                WaitForSingleObject(GetRequestHandle(), 60000);
            return S_FALSE;
        }
        const LONG frames = m_plan.chunkFrames[m_index++];
        BYTE* p = nullptr;
        sample->GetPointer(&p);
        int16_t* pcm = reinterpret_cast<int16_t*>(p);
        for (LONG i = 0; i < frames; ++i) {
            // The phase follows the running count, so the sine goes on unbroken from piece to
            // piece; jumps could add zero crossings to those the test counts.
            const int16_t v = int16_t(12000 * std::sin(2 * M_PI * 1000.0 * double(m_written + i) / 44100));
            pcm[2 * i] = pcm[2 * i + 1] = v;
        }
        sample->SetActualDataLength(frames * 4);
        if (m_plan.timed) {
            // Computed from the total count and not by adding durations, so rounding errors do not
            // build up.
            REFERENCE_TIME start = m_plan.firstStart + m_written * 10000000LL / 44100;
            REFERENCE_TIME stop = m_plan.firstStart + (m_written + frames) * 10000000LL / 44100;
            sample->SetTime(&start, &stop);
        } else {
            sample->SetTime(nullptr, nullptr);
        }
        m_written += frames;
        return S_OK;
    }

    // True once every piece has been handed downstream.
    bool WaitUntilExhausted(int ms)
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        // The predicate also covers a notification sent before the wait began.
        return m_cv.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_exhausted; });
    }

private:
    PcmPlan m_plan;
    size_t m_index = 0;
    LONGLONG m_written = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_exhausted = false;
};

class CPcmSource : public CSource
{
public:
    CPcmSource(HRESULT* phr, const PcmPlan& plan) : CSource(TEXT("PCM source"), nullptr, CLSID_TestPcmSource, phr)
    {
        // The stream adds itself to the source, which owns and deletes it; this pointer is just a
        // shortcut for the tests.
        pin = new CPcmPin(phr, this, plan);
    }
    CPcmPin* pin;
};

// A copy of one delivered sample, needed because the sample returns to its allocator for reuse
// after Receive.
struct Frame
{
    std::vector<BYTE> data;
    REFERENCE_TIME start, stop;
    bool preroll;
};

class CAacSink;

class CAacSinkPin : public CBaseInputPin
{
public:
    CAacSinkPin(HRESULT* phr, CBaseFilter* filter, CCritSec* lock, CAacSink* sink)
        : CBaseInputPin(TEXT("AAC sink pin"), filter, lock, phr, L"In"), m_sink(sink)
    {
    }
    HRESULT CheckMediaType(const CMediaType* mt) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;

private:
    CAacSink* m_sink;
};

class CAacSink : public CBaseFilter
{
public:
    explicit CAacSink(HRESULT* phr) : CBaseFilter(TEXT("AAC sink"), nullptr, &m_lock, CLSID_TestAacSink)
    {
        m_pin = new CAacSinkPin(phr, this, &m_lock, this);
    }
    // The base filter does not own its pins, so the sink deletes its own.
    ~CAacSink() override { delete m_pin; }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pin : nullptr; }
    CAacSinkPin* Pin() { return m_pin; }

    DWORD onlyAvgBytes = 0; // accept only this rate when set
    void Add(IMediaSample* sample)
    {
        Frame f;
        BYTE* p = nullptr;
        sample->GetPointer(&p);
        f.data.assign(p, p + sample->GetActualDataLength());
        f.start = f.stop = -1;
        sample->GetTime(&f.start, &f.stop);
        f.preroll = sample->IsPreroll() == S_OK;
        std::lock_guard<std::mutex> guard(m_mutex);
        m_frames.push_back(std::move(f));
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
    // Returns a copy made under the mutex, as the streaming thread may still be adding frames.
    std::vector<Frame> Frames()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_frames;
    }

private:
    CCritSec m_lock;
    CAacSinkPin* m_pin;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Frame> m_frames;
    bool m_ended = false;
};

HRESULT CAacSinkPin::CheckMediaType(const CMediaType* mt)
{
    // 18 is the size of WAVEFORMATEX, checked before the block is read as one.
    if (mt->majortype != MEDIATYPE_Audio || mt->formattype != FORMAT_WaveFormatEx || mt->cbFormat < 18)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const WAVEFORMATEX* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
    if (wfx->wFormatTag != 0xFF)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Refusing every other byte rate lets a test make a reconnection fail.
    if (m_sink->onlyAvgBytes && wfx->nAvgBytesPerSec != m_sink->onlyAvgBytes)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

STDMETHODIMP CAacSinkPin::Receive(IMediaSample* sample)
{
    // The base class first checks for flushing, a stopped filter and type changes; only samples it
    // passes are recorded.
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    m_sink->Add(sample);
    return S_OK;
}

STDMETHODIMP CAacSinkPin::EndOfStream()
{
    // The graph gets no completion event from this sink, so tests wait with WaitForEnd and not
    // through the graph.
    m_sink->End();
    return S_OK;
}

class ComEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/mc_aac_registry_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        // mkdtemp has written the final name into pattern itself.
        m_dir = pattern;
        // Has to be set before COM starts and the classes are registered, so that they find the
        // temporary folder.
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
// Initialised before main, so the environment is known before the tests run. GoogleTest takes
// ownership and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

// Returns the first pin of the given direction with the reference that Next added, which the
// caller must release, or null when there is none. Pins passed over are released on the way.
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

// Holds a reference of its own to each object, so tests can still use the filters directly. The
// connection result is kept in connected and not asserted, because one test expects a failure.
struct Chain
{
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    CPcmSource* source = nullptr;
    CACCEncoderFilter* encoder = nullptr;
    CAacSink* sink = nullptr;
    HRESULT connected = E_FAIL;

    explicit Chain(const PcmPlan& plan, DWORD onlyAvgBytes = 0)
    {
        HRESULT hr = S_OK;
        McCreateFilterGraph(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&graph));
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        source = new CPcmSource(&hr, plan);
        // Filters start with a count of zero; without this reference the graph's would be the only
        // one.
        source->AddRef();
        encoder = static_cast<CACCEncoderFilter*>(CACCEncoderFilter::CreateInstance(nullptr, &hr));
        encoder->NonDelegatingAddRef();
        sink = new CAacSink(&hr);
        sink->onlyAvgBytes = onlyAvgBytes;
        sink->AddRef();
        graph->AddFilter(source, L"source");
        graph->AddFilter(encoder, L"encoder");
        graph->AddFilter(sink, L"sink");
        IPin* sourceOut = PinOf(source, PINDIR_OUTPUT);
        IPin* encoderIn = PinOf(encoder, PINDIR_INPUT);
        IPin* encoderOut = PinOf(encoder, PINDIR_OUTPUT);
        // The input side comes first, because the encoder offers no output type until its input is
        // connected.
        connected = graph->ConnectDirect(sourceOut, encoderIn, nullptr);
        if (SUCCEEDED(connected))
            connected = graph->ConnectDirect(encoderOut, sink->Pin(), nullptr);
        sourceOut->Release();
        encoderIn->Release();
        encoderOut->Release();
    }
    ~Chain()
    {
        // Stops streaming before any reference goes, so that no thread still runs in a filter
        // being destroyed.
        control->Stop();
        control->Release();
        graph->Release();
        source->Release();
        encoder->NonDelegatingRelease();
        sink->Release();
    }
};

// Raw frames wrapped in ADTS headers (AAC LC, 44.1 kHz, stereo) for ffmpeg to decode.
std::vector<int16_t> Decode(const std::vector<Frame>& frames)
{
    char pattern[] = "/tmp/mc_aac_XXXXXX";
    if (!mkdtemp(pattern))
        return {};
    const std::string dir = pattern;
    {
        std::ofstream file(dir + "/in.aac", std::ios::binary);
        for (const Frame& f : frames) {
            // The ADTS length includes the 7 header bytes and is a 13-bit field split over three
            // of them: 300 bytes of data give 307, stored as 0, 38 and 3.
            const unsigned length = unsigned(f.data.size()) + 7;
            // Profile 1 is AAC-LC, rate index 4 is 44100 Hz and channel setting 2 is stereo. The
            // low bit of 0xF1 says that no CRC follows, which keeps the header at 7 bytes.
            const unsigned char header[7] = {0xFF, 0xF1, (1 << 6) | (4 << 2) | 0, (2 << 6) | ((length >> 11) & 3),
                                             (unsigned char)((length >> 3) & 0xFF),
                                             (unsigned char)(((length & 7) << 5) | 0x1F), 0xFC};
            file.write(reinterpret_cast<const char*>(header), 7);
            file.write(reinterpret_cast<const char*>(f.data.data()), std::streamsize(f.data.size()));
        }
    }
    // The exit status is not looked at: if no output appears, the PCM comes back empty and the
    // callers' size checks fail.
    std::system(("ffmpeg -v error -y -i '" + dir + "/in.aac' -f s16le -acodec pcm_s16le '" + dir + "/out.raw'").c_str());
    std::ifstream raw(dir + "/out.raw", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(dir);
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

} // namespace

TEST(AacFilter, OutputTypeCarriesTheDecoderInformation)
{
    Chain chain({16, {4410}, 0, true});
    ASSERT_EQ(S_OK, chain.connected);
    CMediaType mt;
    ASSERT_EQ(S_OK, chain.encoder->GetMediaType(0, &mt));
    // 18 bytes of WAVEFORMATEX and 2 of decoder-specific information.
    ASSERT_EQ(20u, mt.cbFormat);
    const WAVEFORMATEX* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    EXPECT_EQ(0xFF, wfx->wFormatTag);
    // The default 128000 bit/s divided by 8.
    EXPECT_EQ(16000u, wfx->nAvgBytesPerSec);
    EXPECT_EQ(2, wfx->cbSize);
    // The two bytes read as bits 00010 0100 0010 000: object type 2 (AAC-LC), rate index 4 (44100
    // Hz) and two channels.
    EXPECT_EQ(0x12, mt.pbFormat[18]);
    EXPECT_EQ(0x10, mt.pbFormat[19]);
    EXPECT_EQ(VFW_S_NO_MORE_ITEMS, chain.encoder->GetMediaType(1, &mt));
}

TEST(AacFilter, EveryChunkOnceTimedFromTheFirstSample)
{
    // Two seconds in uneven pieces, one larger than the two-second PCM buffer.
    std::vector<LONG> pieces = {441, 1000, 3000, 4410, 4410, 4410, 4410, 100000};
    LONG total = 0;
    for (LONG p : pieces)
        total += p;
    Chain chain({16, pieces, 1000000, true});
    ASSERT_EQ(S_OK, chain.connected);
    ASSERT_EQ(S_OK, chain.control->Run());
    ASSERT_TRUE(chain.sink->WaitForEnd(30000));
    const std::vector<Frame> frames = chain.sink->Frames();
    // The pieces add up to 122081 sample frames, which is 119 whole chunks and 225 left over, so
    // 120 after rounding up.
    const size_t inputFrames = size_t((total + 1023) / 1024);
    // Every input frame comes out once, after the encoder's one priming frame.
    EXPECT_EQ(inputFrames + 1, frames.size());
    ASSERT_FALSE(frames.empty());
    // The priming frame ends where the first input sample starts and is marked preroll; the frames
    // after it carry the input from its first sample on.
    EXPECT_TRUE(frames[0].preroll);
    EXPECT_EQ(1000000, frames[0].stop);
    for (size_t i = 0; i < frames.size(); ++i) {
        // Frame 0 starts one duration before 1000000, frame 1 at 1000000 and frame 2 at 1232199.
        EXPECT_EQ(1000000 + (REFERENCE_TIME(i) - 1) * 232199, frames[i].start) << i;
        EXPECT_EQ(232199, frames[i].stop - frames[i].start) << i;
        if (i > 0)
            EXPECT_FALSE(frames[i].preroll) << i;
    }
    const std::vector<int16_t> pcm = Decode(frames);
    // pcm holds values of both channels while total counts stereo pairs, so this is a loose bound,
    // yet enough to keep the loop below inside the vector: it stops before index 90248.
    ASSERT_GT(pcm.size(), size_t(total));
    // Skip the priming frame; count rising zero crossings of the left channel over one second.
    int crossings = 0;
    // The values are interleaved: 2048 of them are the 1024 pairs of priming, and steps of 2 stay
    // on the left channel. A 1 kHz sine rises through zero 1000 times a second.
    for (size_t i = 2048 + 2; i < 2048 + 2 * 44100; i += 2)
        crossings += pcm[i - 2] < 0 && pcm[i] >= 0;
    EXPECT_NEAR(1000, crossings, 5);
    // Nothing repeated: a delay of one frame, the rest as many samples as went in, within a frame.
    EXPECT_LE(std::labs(long(pcm.size() / 2) - 1024 - total), 1024);
}

TEST(AacFilter, SamplesWithoutTimesDoNotFixTheTimeBase)
{
    Chain chain({16, {4096, 4096, 4096}, 0, false});
    ASSERT_EQ(S_OK, chain.connected);
    ASSERT_EQ(S_OK, chain.control->Run());
    ASSERT_TRUE(chain.sink->WaitForEnd(30000));
    const std::vector<Frame> frames = chain.sink->Frames();
    ASSERT_FALSE(frames.empty());
    // With no input time to go by, the stream starts at zero, so the priming frame ends there.
    EXPECT_EQ(0, frames[0].stop);
}

TEST(AacFilter, StoppedWithoutEndOfStreamDeliversTheLastFrames)
{
    // Asked to drain (as the multiplexer does at its stop) or stopped on its own while the sink
    // still runs: the frames the encoder holds and the remainder still come out, then the end.
    for (const bool drain : {true, false}) {
        SCOPED_TRACE(drain ? "drained" : "stopped alone");
        PcmPlan plan{16, {4410, 4410, 4410, 1000}, 0, true};
        plan.holdEnd = true;
        Chain chain(plan);
        ASSERT_EQ(S_OK, chain.connected);
        ASSERT_EQ(S_OK, chain.control->Run());
        // All pieces must be through the encoder before the stream is cut, or the frame count
        // would depend on timing.
        ASSERT_TRUE(chain.source->pin->WaitUntilExhausted(30000));
        filtertest::EndStreamWithoutEndOfStream(chain.encoder, drain);
        // A wait of zero, because the end has to have reached the sink before the helper returned.
        EXPECT_TRUE(chain.sink->WaitForEnd(0));
        const std::vector<Frame> frames = chain.sink->Frames();
        // 14230 sample frames: 13 whole frames of input, the remainder and the priming frame.
        EXPECT_EQ(15u, frames.size());
        const std::vector<int16_t> pcm = Decode(frames);
        // 15 frames of 1024 give 15360 pairs, enough for the 1024 of priming and all 14230 of
        // input.
        EXPECT_GE(pcm.size() / 2, size_t(1024 + 14230));
        EXPECT_EQ(S_OK, chain.control->Stop());
    }
}

TEST(AacFilter, BitrateSettings)
{
    Chain chain({16, {4410}, 0, true});
    ASSERT_EQ(S_OK, chain.connected);
    IAACEncoderSettings* settings = nullptr;
    ASSERT_EQ(S_OK, chain.encoder->QueryInterface(IID_IAACEncoderSettings, reinterpret_cast<void**>(&settings)));
    LONG bitrate = 0;
    EXPECT_EQ(E_POINTER, settings->GetBitrate(nullptr));
    // Given in kbit/s, read back in bit/s.
    EXPECT_EQ(S_OK, settings->SetBitrate(192));
    settings->GetBitrate(&bitrate);
    EXPECT_EQ(192000, bitrate);
    CMediaType mt;
    ASSERT_EQ(S_OK, chain.sink->Pin()->ConnectionMediaType(&mt));
    // 192000 / 8: the sink's own connection carries the new rate.
    EXPECT_EQ(24000u, reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat)->nAvgBytesPerSec); // reconnected
    EXPECT_EQ(S_OK, settings->SetBitrate(0));
    settings->GetBitrate(&bitrate);
    EXPECT_EQ(128000, bitrate);
    EXPECT_EQ(E_INVALIDARG, settings->SetBitrate(-1));
    // Pausing already leaves the stopped state, which is enough for the change to be refused.
    ASSERT_EQ(S_OK, chain.control->Pause());
    EXPECT_EQ(VFW_E_NOT_STOPPED, settings->SetBitrate(96000));
    chain.control->Stop();
    settings->Release();
}

TEST(AacFilter, FailedReconnectionIsReportedAndUndone)
{
    Chain chain({16, {4410}, 0, true}, 16000); // the sink takes only 128 kbit/s
    ASSERT_EQ(S_OK, chain.connected);
    IAACEncoderSettings* settings = nullptr;
    ASSERT_EQ(S_OK, chain.encoder->QueryInterface(IID_IAACEncoderSettings, reinterpret_cast<void**>(&settings)));
    // The encoder itself takes the new rate, but its type now says 24000 bytes per second, which
    // the sink refuses. The filter then has to put the old rate back, as checked below.
    EXPECT_TRUE(FAILED(settings->SetBitrate(192000)));
    LONG bitrate = 0;
    settings->GetBitrate(&bitrate);
    EXPECT_EQ(128000, bitrate);
    settings->Release();
}

TEST(AacFilter, EightBitInputIsRefusedWhenSet)
{
    // The type check lets 8-bit PCM through, and the refusal comes when the encoder is given the
    // format, so the source's connection fails.
    Chain chain({8, {4410}, 0, true});
    EXPECT_TRUE(FAILED(chain.connected));
}
