/*
 * Supplies H.264 encoder tests with an in-process graph whose input is fully predictable. The
 * source's worker thread draws each NV12 picture and sends it to the encoder, and the sink copies
 * every sample it accepts into a list. A test builds a Chain, checks that it connected, runs it
 * through the media control, waits for the source to run dry or for the sink to see the end, and
 * then reads the copies. Mutexes and condition variables carry those two signals from the
 * streaming threads to the test thread. The counters and end flags are not reset, so one Chain
 * serves one run.
 */
#pragma once
// A test graph for the H.264 encoder: an NV12 source with a moving bar, the encoder and a sink
// that keeps the encoded pictures.
#include <H264/CH264EncVideoFilter.h>

#include <DirectShow/BaseClasses/CBaseFilter.h>
#include <DirectShow/BaseClasses/CBaseInputPin.h>
#include <DirectShow/BaseClasses/CMediaType.h>
#include <DirectShow/BaseClasses/CSource.h>
#include <DirectShow/BaseClasses/CSourceStream.h>
#include <DirectShow/FilterGraph.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace h264test {


DEFINE_GUID(CLSID_TestNv12Source, 0x7A3C1B20, 0x1111, 0x4A5B, 0x9C, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x01);
DEFINE_GUID(CLSID_TestH264Sink, 0x7A3C1B20, 0x1111, 0x4A5B, 0x9C, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x02);

// Describes the pictures to generate. Times are in 100 ns units, so 400000 per picture means 25
// pictures a second. interlaceFlags counts only when videoInfo2 is set, because VIDEOINFOHEADER
// has no field for it. With frames at 0 the first request for a picture already ends the stream.
struct SourceFormat
{
    LONG width;
    LONG height;
    REFERENCE_TIME avgTimePerFrame;
    bool videoInfo2;
    DWORD interlaceFlags;
    int frames;
    REFERENCE_TIME firstStart;
    bool holdEnd = false; // after the last picture, wait for the stop instead of ending the stream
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
    // Offers one type built from m_format. FillBuffer and DecideBufferSize compute from the same
    // width and height, so the three must stay in step.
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
        // Eight bits of luma per pixel plus chroma at half the size in each direction,
        // interleaved, give an average of 12 bits.
        bmi.biBitCount = 12;
        bmi.biCompression = MAKEFOURCC('N', 'V', '1', '2');
        bmi.biSizeImage = m_format.width * m_format.height * 3 / 2;
        if (m_format.videoInfo2) {
            auto* vih = reinterpret_cast<VIDEOINFOHEADER2*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
            // Clearing the block leaves the source and target rectangles empty, and the fields not
            // set below at zero.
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
        // One buffer holds one picture without row padding: 720x576 needs 414720 luma bytes and
        // half as many for chroma, 622080 in all.
        request->cbBuffer = m_format.width * m_format.height * 3 / 2;
        request->cbAlign = 1;
        ALLOCATOR_PROPERTIES actual;
        return alloc->SetProperties(request, &actual);
    }
    // Draws picture m_index into the sample and advances the index. S_FALSE tells the base class's
    // loop that there are no more pictures, and the loop then ends the stream.
    HRESULT FillBuffer(IMediaSample* sample) override
    {
        if (m_index >= m_format.frames) {
            {
                // This point is reached on the request after the last picture, when the delivery
                // of that picture has already returned. That is why the flag can stand for
                // "everything handed downstream".
                std::lock_guard<std::mutex> guard(m_mutex);
                m_exhausted = true;
                m_cv.notify_all();
            }
            // The request handle is signalled when a command such as stop is posted to the worker
            // thread. The guard above is already released here, so WaitUntilExhausted can return
            // during the wait, which lasts at most 60 seconds.
            if (m_format.holdEnd)
                WaitForSingleObject(GetRequestHandle(), 60000);
            return S_FALSE;
        }
        BYTE* p = nullptr;
        sample->GetPointer(&p);
        const LONG w = m_format.width, h = m_format.height;
        // Pixel (x, y) is 16 + (x + 2y) % 200, or 235 where (x + 4 * index) % w < w / 8 (the bar).
        if (m_ramp.size() != size_t(w + 200)) {
            // The ramp is 200 bytes longer than a row because a row starts up to 198 bytes into
            // it. It is built once, as the width does not change.
            m_ramp.resize(size_t(w + 200));
            for (size_t i = 0; i < m_ramp.size(); ++i)
                m_ramp[i] = BYTE(16 + i % 200);
        }
        // The bar moves left by 4 pixels a picture and wraps round. With w = 320 and index 3 it
        // starts at 308 and would end at 348, so 12 pixels go at the right edge and the other 28
        // at the left. The outer modulo turns a start of w, as at index 0, into 0.
        const LONG barStart = (w - (m_index * 4) % w) % w, barEnd = barStart + w / 8;
        for (LONG y = 0; y < h; ++y) {
            BYTE* row = p + y * w;
            std::memcpy(row, m_ramp.data() + (2 * y) % 200, size_t(w));
            std::memset(row + barStart, 235, size_t(std::min(barEnd, w) - barStart));
            if (barEnd > w)
                std::memset(row, 235, size_t(barEnd - w));
        }
        // The interleaved chroma plane follows the luma directly; 128 in both components means no
        // colour.
        std::memset(p + w * h, 128, w * h / 2);
        sample->SetActualDataLength(w * h * 3 / 2);
        // Times derive from the index rather than from a running sum, so each picture starts
        // exactly where the previous one stops. With 400000 per picture and firstStart 0, picture
        // 3 covers 1200000 to 1600000.
        REFERENCE_TIME start = m_format.firstStart + m_index * m_format.avgTimePerFrame;
        REFERENCE_TIME stop = start + m_format.avgTimePerFrame;
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(TRUE);
        ++m_index;
        return S_OK;
    }

    // True once every picture has been handed downstream.
    bool WaitUntilExhausted(int ms)
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_cv.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_exhausted; });
    }

private:
    SourceFormat m_format;
    std::vector<BYTE> m_ramp;
    int m_index = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_exhausted = false;
};

class CNv12Source : public CSource
{
public:
    CNv12Source(HRESULT* phr, const SourceFormat& format)
        : CSource(TEXT("NV12 source"), nullptr, CLSID_TestNv12Source, phr)
    {
        pin = new CNv12Pin(phr, this, format); // the pin adds itself to the filter
    }
    // Not deleted here: CSource deletes its streams in its own destructor.
    CNv12Pin* pin;
};

// A copy of one encoded sample that outlives the media sample, whose buffer goes back to the
// allocator.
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
    // Looks only at the major type and subtype, so the format block may be of any kind.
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
    // The base class receives the address of m_lock before that member is constructed and may only
    // store it at that point.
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
        // Preset so that a sample without times shows -1 and cannot be mistaken for one that
        // starts at 0.
        r.start = r.stop = -1;
        sample->GetTime(&r.start, &r.stop);
        // IsSyncPoint answers "no" with S_FALSE, which is also a success code, so only S_OK counts
        // as a sync point.
        r.sync = sample->IsSyncPoint() == S_OK;
        // The sample is copied before the lock is taken, so a reader waits only for the move into
        // the list.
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
    // Returns a copy, so the caller can inspect it while the streaming thread goes on adding.
    std::vector<Received> Samples()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_samples;
    }
    CH264SinkPin* Pin() { return m_pin; }

private:
    CCritSec m_lock;
    CH264SinkPin* m_pin;
    // Guards m_samples and m_ended apart from m_lock, the filter's state lock, so reading results
    // does not hold up a state change.
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Received> m_samples;
    bool m_ended = false;
};

// Defined after CH264Sink because it needs the complete class. The base class refuses samples
// while the pin is flushing or stopped, and any answer other than S_OK passes upstream without the
// sample being kept.
inline STDMETHODIMP CH264SinkPin::Receive(IMediaSample* sample)
{
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    m_sink->Add(sample);
    return S_OK;
}

// Sends no EC_COMPLETE to the graph, so a test learns of the end through WaitForEnd and not
// through a graph event.
inline STDMETHODIMP CH264SinkPin::EndOfStream()
{
    m_sink->End();
    return S_OK;
}

// Returns the first pin of the given direction with the reference from the enumerator, which the
// caller must release, or null when there is none. Resetting pin after each mismatch is what makes
// the null result correct.
inline IPin* PinOf(IBaseFilter* filter, PIN_DIRECTION direction)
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
    // Holds the first failure of the two connections, or the result of the second; check it before
    // running the graph.
    HRESULT connected = E_FAIL;

    explicit Chain(const SourceFormat& format, USHORT kbps = 0)
    {
        HRESULT hr = S_OK;
        McCreateFilterGraph(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&graph));
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        source = new CNv12Source(&hr, format);
        // New filters start with a reference count of zero. This reference is the Chain's own,
        // beside the one the graph takes, and keeps the pointer valid for the tests.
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
        // Stopping first ends the streaming before any filter loses a reference. The graph goes
        // next, and the Chain's own references last.
        control->Stop();
        control->Release();
        graph->Release();
        source->Release();
        encoder->NonDelegatingRelease();
        sink->Release();
    }
};


} // namespace h264test
